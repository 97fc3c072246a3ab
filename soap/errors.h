// Error classes of the SOAP layer. Each carries the exact text the operator
// sees; nothing below the window catches them.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "net/transport_facts.h"

namespace soap {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// HTTPS exchange. Each carries the facts of the failure beside its text.
class TransportError : public Exception {
public:
    explicit TransportError(const std::string& message, TransportFacts facts = {})
        : Exception(message), facts_(std::move(facts)) {}

    const TransportFacts& Facts() const { return facts_; }
    TransportFacts& Facts() { return facts_; }

private:
    TransportFacts facts_;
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

// Writing and reading messages.
class SoapConvertError : public Exception {
public:
    using Exception::Exception;
};
class XmlParseError : public Exception {
public:
    using Exception::Exception;
};
class ConvertError : public Exception {
public:
    using Exception::Exception;
};
class XsDateTimeError : public Exception {
public:
    using Exception::Exception;
};

// A SOAP fault, or a header the reader must understand and cannot.
class ServiceFault : public Exception {
public:
    ServiceFault(const std::string& message, std::string faultCode = {},
                 std::string faultActor = {}, std::string faultDetail = {})
        : Exception(message), faultCode_(std::move(faultCode)),
          faultActor_(std::move(faultActor)), faultDetail_(std::move(faultDetail)) {}

    const std::string& FaultCode() const { return faultCode_; }
    const std::string& FaultActor() const { return faultActor_; }
    const std::string& FaultDetail() const { return faultDetail_; }

private:
    std::string faultCode_;
    std::string faultActor_;
    std::string faultDetail_;
};

} // namespace soap
