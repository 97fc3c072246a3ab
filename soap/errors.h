// Error classes of the SOAP codec. Each carries the exact text the operator
// sees; nothing below the window catches them.
#pragma once

#include <string>
#include <utility>

#include "base/error.h"

namespace soap {

class Exception : public base::Error {
public:
    using base::Error::Error;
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

// A request the service's stack would refuse while reading it: what it met
// and where, for a fault of the stack's own words.
class RefusedRequest : public Exception {
public:
    enum class Reason {
        UnknownElement, // an element no field of the record is named by
        WrongValueType, // xsi:type of another kind than the field's
        WrongRecordType, // xsi:type naming another record than the one that goes there
        ElementInValue, // an element inside a text, number or date
        EmptyNumber,
        BadNumber,
        BadDateTime,
    };
    struct Facts {
        Reason reason;
        std::string record;   // the record type holding the element, or the one expected
        std::string element;  // the element's local name
        std::string found;    // the type named (WrongRecordType), or the text (BadNumber)
    };
    RefusedRequest(const std::string& message, Facts facts) : Exception(message), facts_(std::move(facts)) {}
    const Facts& What() const { return facts_; }

private:
    Facts facts_;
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
