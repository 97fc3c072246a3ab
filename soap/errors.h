// Error classes of the SOAP codec. Each carries the exact text the operator
// sees; nothing below the window catches them.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace soap {

class Exception : public base::Error {
public:
    using base::Error::Error;
};

// What is wrong with a message that is XML, or meant to be, but not one the
// codec reads: a service words its own faults from it.
enum class MessageProblem {
    Malformed,         // no Envelope, a second Header or Body, an empty Envelope
    DocumentType,      // a DOCTYPE
    Encoding,          // an encoding whose bytes cannot be checked before parsing
    TooManyAttributes, // on one element, or on the elements open around it
    ReferenceCycle,    // a record that contains itself
    TooDeep,           // records nested beyond kMaxRecordDepth
    TooCostly,         // references that multiply the message beyond its budget
    NoOperation,       // a request whose Body holds no element
};

// Writing and reading messages.
class SoapConvertError : public Exception {
public:
    explicit SoapConvertError(const std::string& message, MessageProblem problem = MessageProblem::Malformed)
        : Exception(message), problem_(problem) {}
    MessageProblem Problem() const { return problem_; }

private:
    MessageProblem problem_;
};

// What kind of error made a document not well-formed.
enum class XmlProblem {
    Other,
    Encoding,      // bytes that are not of the document's encoding
    Empty,         // no element at all
    Truncated,     // ends inside an element
    TagMismatch,   // an end tag of another name
    Entity,        // a reference to an entity never declared
    Namespace,     // a prefix never declared
    TooDeep,       // elements nested beyond libxml2's limit
};

// The text is libxml2's; problem, line and column say what and where
// without quoting the document.
class XmlParseError : public Exception {
public:
    explicit XmlParseError(const std::string& message, XmlProblem problem = XmlProblem::Other, int line = 0,
                           int column = 0)
        : Exception(message), problem_(problem), line_(line), column_(column) {}
    XmlProblem Problem() const { return problem_; }
    int Line() const { return line_; }
    int Column() const { return column_; }

private:
    XmlProblem problem_;
    int line_;
    int column_;
};
// A value that is not what its field holds. The text quotes the value; the
// reader of records names the field and keeps what it found apart, so that a
// service can say which field without repeating what was sent there, and
// the program can show a technician what a reply held.
class ValueError : public Exception {
public:
    explicit ValueError(const std::string& message, std::string found = {}, std::string field = {})
        : Exception(message), found_(std::move(found)), field_(std::move(field)) {}
    // Empty when the value was read outside a record.
    const std::string& Record() const { return record_; }
    const std::string& Field() const { return field_; }
    const std::string& Found() const { return found_; }
    void NameField(std::string_view record, std::string_view field, std::string_view found)
    {
        record_ = record;
        field_ = field;
        found_ = found;
    }

private:
    std::string found_;
    std::string field_;
    std::string record_;
};
class ConvertError : public ValueError {
public:
    using ValueError::ValueError;
};
class XsDateTimeError : public ValueError {
public:
    using ValueError::ValueError;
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
        // The type named (WrongValueType, WrongRecordType); never a value sent.
        std::string found;
    };
    RefusedRequest(const std::string& message, Facts facts) : Exception(message), facts_(std::move(facts)) {}
    const Facts& What() const { return facts_; }

private:
    Facts facts_;
};

// A SOAP fault, or a header the reader must understand and cannot.
class ServiceFault : public Exception {
public:
    explicit ServiceFault(const std::string& message, std::string faultCode = {})
        : Exception(message), faultCode_(std::move(faultCode)) {}

    const std::string& FaultCode() const { return faultCode_; }

private:
    std::string faultCode_;
};

} // namespace soap
