// One HTTP request and its final response on a fresh libcurl handle, with
// the client settings of the exchange: TLS versions and certificate check,
// redirections, cookies, time-outs. Transport failures are thrown with the
// exchange's texts; judging the response is the caller's.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "base/exchange_record.h"
#include "net/http_exchange.h"
#include "base/transport_facts.h"

namespace net {

// A reply body larger than this is refused rather than held in memory.
inline constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
// libcurl holds a reply's header line whole and refuses one that does not
// fit, reporting it as running out of memory; this says what it is.
inline constexpr std::size_t kMaxHeaderLineBytes = CURL_MAX_HTTP_HEADER;
inline constexpr char kHeaderLineTooLong[] = "The reply's header is too long: one of its lines has 102400 bytes or more";
static_assert(kMaxHeaderLineBytes == 102400, "kHeaderLineTooLong names the limit");

struct HttpRequest {
    std::string url;
    const std::string* body = nullptr;  // POST of this body; GET when null
    std::vector<std::string> headers;   // whole lines, "Name: value"
    tls::VersionSet protocols;
    TransportSettings settings;
    const base::AbortSignal* abort = nullptr;  // ends the transfer with base::AbortError when raised
    base::ExchangeRecord* record = nullptr;    // when given: its heads, TLS session, last hop and reply body
                                         // are noted as the transfer goes
};

struct HttpResponse {
    int status = 0;
    std::string reason;       // the reason phrase of the status line
    std::string contentType;  // the Content-Type value, trimmed; empty when absent
    std::string body;         // on a status of 300 or above, what arrived of it within the bound
    std::string url;          // where the final response came from
    base::ProxyUsed proxy;          // the proxy the exchange went through
};

// Sends the request, follows redirections, and returns the final response.
HttpResponse PerformHttp(const HttpRequest& request);

} // namespace net
