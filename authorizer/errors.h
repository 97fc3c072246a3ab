// What a call through the service failed with, in the terms the layers above
// decide on (to explain a failure to the operator): the kind of failure and
// its facts. The codec's and the exchange's error classes stay theirs; the
// kind is taken from their base classes, so every error either raises has one.
#pragma once

#include <exception>
#include <optional>
#include <string>

#include "base/transport_facts.h"

namespace authorizer {

struct CallFailure {
    enum class Kind {
        Transport,        // the exchange: connect, TLS, send, receive, an HTTP status, an empty or non-SOAP reply
        Fault,            // a SOAP fault from the service
        ReplyUnreadable,  // a reply that is no XML, or no readable SOAP message
        BadNumber,        // a field of the reply that should hold a number and does not
        BadDate,          // a field of the reply that should hold a date and time and does not
    };
    Kind kind = Kind::Transport;
    base::TransportFacts transport;  // for Transport
    std::string faultCode;           // for Fault: the fault's own code
    // For BadNumber and BadDate: the reply's field and the text found in it.
    std::string field;
    std::string found;
};

// None when the error is no failure of a call.
std::optional<CallFailure> CallFailureOf(const std::exception_ptr& error);

} // namespace authorizer
