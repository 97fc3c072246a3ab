// What one HTTPS exchange did, for a run's transcript: filled as the
// transfer goes, so that a call that failed still shows how far it got.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace base {

struct ExchangeRecord {
    std::string method, url;                       // the last hop's URL after redirections
    std::chrono::system_clock::time_point started;
    std::chrono::milliseconds duration{0};
    std::string tlsVersion, cipher;                // "TLS 1.2", OpenSSL cipher name; empty if no handshake
    std::string certSubject, certIssuer;           // one-line RFC 2253 form
    std::optional<std::chrono::system_clock::time_point> certNotAfter;
    std::vector<std::string> requestHeaders;       // lines as sent, of every request, in order
    std::string statusLine;                        // of the final response
    std::vector<std::string> responseHeaders;      // of every response received, in order, status lines included
    std::string requestBody;                       // the request's recorded copy: its passwords masked
    std::string responseBody;                      // what arrived, even on a status >= 300 (bounded as the body is)
    std::string error;                             // the failure's message when the call failed
    std::string certificateProblem;                // libcurl's words on a certificate it refused
};

// Called once per exchange, after it succeeded or failed; what it throws
// ends the call instead.
using ExchangeObserver = std::function<void(const ExchangeRecord&)>;

} // namespace base
