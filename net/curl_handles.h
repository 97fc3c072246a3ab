// Owners of libcurl handles: an easy handle, a multi handle driving it, and
// a header list. Each frees its handle on every path.
#pragma once

#include <curl/curl.h>

#include <memory>

namespace net {

// libcurl's global set-up, done once before the first handle; thread-safe.
void EnsureCurlInitialised();

struct CurlEasyFree {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyFree>;

struct CurlMultiFree {
    void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiFree>;

class CurlHeaderList {
public:
    CurlHeaderList() = default;
    CurlHeaderList(const CurlHeaderList&) = delete;
    CurlHeaderList& operator=(const CurlHeaderList&) = delete;
    ~CurlHeaderList() { curl_slist_free_all(list_); }

    // Throws std::bad_alloc when libcurl cannot copy the line.
    void Append(const char* line);
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

// An easy handle attached to a multi handle for one transfer; detached
// again before either handle is freed.
class CurlMultiAttachment {
public:
    CurlMultiAttachment(CURLM* multi, CURL* easy);
    CurlMultiAttachment(const CurlMultiAttachment&) = delete;
    CurlMultiAttachment& operator=(const CurlMultiAttachment&) = delete;
    ~CurlMultiAttachment() { curl_multi_remove_handle(multi_, easy_); }

private:
    CURLM* multi_;
    CURL* easy_;
};

} // namespace net
