#include "net/curl_transfer.h"

#include <algorithm>
#include <charconv>
#include <new>

#include "net/http_text.h"

namespace net {
namespace {

// libcurl is polled at least this often; the abort signal wakes it sooner.
constexpr int kPollIntervalMs = 1000;

} // namespace

CurlTransfer::CurlTransfer(const std::string& url, const CurlSetup& setup)
{
    EnsureCurlInitialised();
    easy_.reset(curl_easy_init());
    if (!easy_) throw std::bad_alloc();

    Set(CURLOPT_ERRORBUFFER, errorText_);
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_URL, url.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "https");
    Set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // HTTP/1.1: the status error needs the reason phrase, which HTTP/2 lacks.
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(setup.connectTimeout.count()));
    if (setup.followRedirections) {
        Set(CURLOPT_FOLLOWLOCATION, 1L);
        Set(CURLOPT_MAXREDIRS, kMaxRedirections);
    }

    Set(CURLOPT_SSL_VERIFYPEER, setup.requireCertificate ? 1L : 0L);
    Set(CURLOPT_SSL_VERIFYHOST, setup.requireCertificate ? 2L : 0L);
    // No CA file for libcurl to read on every connection unless a test
    // names one, as any client reads one.
    Set(CURLOPT_CAINFO, setup.caFile);
    Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (setup.tlsContext) {
        Set(CURLOPT_SSL_CTX_FUNCTION, setup.tlsContext);
        Set(CURLOPT_SSL_CTX_DATA, setup.tlsContextData);
    }
}

CURLcode CurlTransfer::Run(const base::AbortSignal* abort, const TransferWatch& watch) const
{
    using Clock = TransferWatch::Clock;
    CurlMulti multi(curl_multi_init());
    if (!multi) throw std::bad_alloc();
    CurlMultiAttachment attached(multi.get(), easy_.get());
    if (abort) abort->ThrowIfRaised();

    // Driven here rather than by curl_easy_perform, so that an abort ends
    // the wait at once and the watch's deadlines are kept to the millisecond.
    for (;;) {
        int running = 0;
        if (const CURLMcode m = curl_multi_perform(multi.get(), &running); m != CURLM_OK) watch.MultiFailed(m);
        if (running == 0) break;
        int waitMs = kPollIntervalMs;
        if (const auto deadline = watch.Deadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                watch.DeadlinePassed();
                return CURLE_OK;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, left));
        }
        // The abort signal's descriptor wakes the wait the moment it is raised.
        curl_waitfd abortWait{abort ? abort->Fd() : CURL_SOCKET_BAD, CURL_WAIT_POLLIN, 0};
        if (const CURLMcode m = curl_multi_poll(multi.get(), &abortWait, abort ? 1 : 0, waitMs, nullptr);
            m != CURLM_OK)
            watch.MultiFailed(m);
        if (abort) abort->ThrowIfRaised();
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    return result;
}

std::string_view CurlTransfer::Detail() const { return TrimHttpSpace(errorText_); }

std::string CurlTransfer::ErrorText(CURLcode result) const
{
    const std::string_view detail = Detail();
    return detail.empty() ? curl_easy_strerror(result) : std::string(detail);
}

HeadLine ReadHeadLine(std::string_view line)
{
    HeadLine head;
    if (line.starts_with("HTTP/")) {
        head.kind = HeadLine::Kind::Status;
        std::string_view rest = TrimHttpSpace(line);
        rest.remove_prefix(std::min(rest.size(), rest.find(' ')));
        rest = TrimHttpSpace(rest);
        const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), head.status);
        if (ec != std::errc()) head.status = 0;
        head.reason = TrimHttpSpace(rest.substr(static_cast<std::size_t>(end - rest.data())));
        return head;
    }
    if (TrimHttpSpace(line).empty()) {
        head.kind = HeadLine::Kind::End;
        return head;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return head;
    head.kind = HeadLine::Kind::Field;
    head.name = TrimHttpSpace(line.substr(0, colon));
    head.value = TrimHttpSpace(line.substr(colon + 1));
    return head;
}

} // namespace net
