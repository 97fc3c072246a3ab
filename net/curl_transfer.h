// The libcurl driver that the exchange and the connection probes share: a
// handle set up for an https address, a wait for it that the abort signal
// ends at once and the owner's deadlines bound, and the reader of a reply's
// status line and header fields.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/abort_signal.h"
#include "net/curl_handles.h"
#include "net/http_failures.h"

namespace net {

inline constexpr long kMaxRedirections = 5;

// What differs between the handles of the exchange and of the probes.
struct CurlSetup {
    std::chrono::milliseconds connectTimeout;  // name resolution, connection and TLS handshake
    // The exchange requires the server's certificate (chain and host name);
    // a probe looks at it instead and reports what it found.
    bool requireCertificate = true;
    // A CA file for libcurl to read (a test's); none: the TLS context is
    // handed its store by the callback below, not read from disk.
    const char* caFile = nullptr;
    // Called on each new TLS context with its data: the TLS set-up's, or a
    // probe's own.
    curl_ssl_ctx_callback tlsContext = nullptr;
    void* tlsContextData = nullptr;
    bool followRedirections = false;  // https ones only, up to kMaxRedirections
};

// What the owner of a transfer is asked as the wait goes on. The defaults
// suit a transfer that libcurl's own time-outs bound.
class TransferWatch {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~TransferWatch() = default;

    // When the transfer must have moved on by; none: libcurl's time-outs alone.
    virtual std::optional<Clock::time_point> Deadline() const { return std::nullopt; }
    // That deadline has passed: throws, or returns to end the transfer as it stands.
    virtual void DeadlinePassed() const {}
    // libcurl's multi interface failed.
    [[noreturn]] virtual void MultiFailed(CURLMcode code) const
    {
        throw SendingFailure(code, curl_multi_strerror(code));
    }
};

// One easy handle for one https address, with what every transfer of this
// program sets: https only (a request holds the passwords, and never goes
// out in the clear), HTTP/1.1, no signals, a proxy tunnel's own response
// kept out of the reply's head, the connect time-out and the TLS set-up.
// The owner sets the rest with Set().
class CurlTransfer {
public:
    CurlTransfer(const std::string& url, const CurlSetup& setup);
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* get() const { return easy_.get(); }

    template <class Value>
    void Set(CURLoption option, Value value) const
    {
        if (const CURLcode result = curl_easy_setopt(easy_.get(), option, value); result != CURLE_OK)
            throw SendingFailure(result, curl_easy_strerror(result));
    }

    // Runs the transfer to its end, or until the watch ends it, and gives
    // libcurl's result (CURLE_OK when the watch ended it). Throws base::AbortError
    // as soon as the abort signal is raised.
    CURLcode Run(const base::AbortSignal* abort, const TransferWatch& watch) const;
    CURLcode Run(const base::AbortSignal* abort) const { return Run(abort, TransferWatch{}); }

    // libcurl's own words on the last failure, trimmed; empty when it gave none.
    std::string_view Detail() const;
    // Those words, or libcurl's general text for the code.
    std::string ErrorText(CURLcode result) const;

private:
    CurlEasy easy_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

// One line of a reply's head as libcurl hands it over, read.
struct HeadLine {
    enum class Kind {
        Status,  // "HTTP/1.1 200 OK": a response begins (an interim one, a redirection or the final one)
        Field,   // "Name: value"
        End,     // the blank line that ends the head
        Other,   // anything else; ignored
    };
    Kind kind = Kind::Other;
    int status = 0;           // of a status line; 0 when it has no number
    std::string_view reason;  // of a status line: the reason phrase
    std::string_view name;    // of a field
    std::string_view value;   // of a field
};

// Views into the line given; trimmed of HTTP white space and the line end.
HeadLine ReadHeadLine(std::string_view line);

} // namespace net
