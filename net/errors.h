// Error classes of the HTTPS exchange. Each carries the exact text the
// operator sees and, beside it, the facts of the failure.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"
#include "base/transport_facts.h"

namespace net {

class TransportError : public base::Error {
public:
    explicit TransportError(const std::string& message, base::TransportFacts facts = {}, std::string replyBody = {})
        : base::Error(message), facts_(std::move(facts)), replyBody_(std::move(replyBody)) {}

    const base::TransportFacts& Facts() const { return facts_; }
    base::TransportFacts& Facts() { return facts_; }
    // The body that came with an error status, for the layer that knows
    // what a service puts there; empty otherwise.
    const std::string& ReplyBody() const { return replyBody_; }

private:
    base::TransportFacts facts_;
    std::string replyBody_;
};
class HttpError : public TransportError {
public:
    using TransportError::TransportError;
};
class HttpClientError : public HttpError {
public:
    using HttpError::HttpError;
};
class HttpRequestError : public HttpError {
public:
    using HttpError::HttpError;
};
class HttpResponseError : public HttpError {
public:
    using HttpError::HttpError;
};
class CertificateError : public HttpError {
public:
    using HttpError::HttpError;
};

} // namespace net
