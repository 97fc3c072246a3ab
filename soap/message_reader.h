// The reader of RPC/encoded SOAP messages, driven by the record tables:
// replies as the program reads them, and requests as a service reads them.
// Both rest on one libxml2 tree from the hardened parse, with hrefs resolved
// through a map of the document's ids.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "soap/record_table.h"

struct _xmlNode;

namespace soap {
class ParsedMessage;
}

namespace soap {

// Records nested deeper than this (through arrays) are refused.
inline constexpr int kMaxRecordDepth = 32;

// Reads a SOAP 1.1 (or 1.2) reply: records written inline or as separate
// multi-reference elements. Returns false, leaving *record untouched, when
// the Body carries no result (no response element, or a response element
// without exactly one child) or the result is nil.
//
// Throws XmlParseError for a body that is not well-formed,
// ServiceFault for a Fault or a header that must be understood,
// SoapConvertError for a malformed envelope or references that loop,
// nest too deep or multiply the reply beyond its bound, ConvertError and
// XsDateTimeError for values that are not what their field holds.
bool ReadReply(std::string_view body, const RecordTable& table, void* record);

template <class Reply>
std::optional<Reply> ReadReply(std::string_view body)
{
    std::optional<Reply> reply(std::in_place);
    if (!ReadReply(body, Reply::Table(), &*reply)) reply.reset();
    return reply;
}

// The message of the Fault a reply body carries (as ReadReply would raise
// it); empty when the body is no SOAP message or carries no Fault.
std::string FaultMessageIn(std::string_view body);

// How a request is read. Lenient: each field from the first element of its
// exact name, anything else ignored, an href to no id read as the element
// itself. AsServiceStack: as the service's own SOAP stack (Apache Axis 1)
// reads it, which refuses with RefusedRequest an element no field is named
// by, an xsi:type of another kind than the field's (the numeric types stand
// for one another) or naming another of the records, an element inside a
// value, an empty or malformed number or date; takes the last of repeated
// elements; reads a record holding an href to no id as nil, and a
// date-time without an offset as UTC.
enum class Strictness { Lenient, AsServiceStack };

struct RequestReading {
    Strictness strictness = Strictness::Lenient;
    // The records an xsi:type may name (AsServiceStack).
    std::span<const RecordTable* const> records;
};

// A request as the service receives it: the operation, then its accessors
// read as records. The body and the reading's records must outlive it.
class ReceivedRequest {
public:
    // Throws as ReadReply does, and SoapConvertError when the Body holds
    // no operation element.
    explicit ReceivedRequest(std::string_view body, RequestReading reading = {});
    ~ReceivedRequest();
    ReceivedRequest(const ReceivedRequest&) = delete;
    ReceivedRequest& operator=(const ReceivedRequest&) = delete;

    std::string_view Operation() const;
    std::string_view OperationNamespace() const;
    std::size_t AccessorCount() const;

    // Parameter index of those named: Lenient, the accessor of its name;
    // AsServiceStack, as that stack takes it, the accessor of its name or
    // else the one at its position when that one bears no parameter's name.
    // False when there is none or it is nil (*record may then hold part of
    // it). Throws RefusedRequest (AsServiceStack) and as ReadReply does.
    bool ReadParameter(std::span<const std::string_view> names, std::size_t index, const RecordTable& table,
                       void* record) const;

    template <class Record>
    std::optional<Record> ReadParameter(std::span<const std::string_view> names, std::size_t index) const
    {
        std::optional<Record> record(std::in_place);
        if (!ReadParameter(names, index, Record::Table(), &*record)) record.reset();
        return record;
    }

    // False, leaving *record untouched, when the operation element has no
    // accessor of that name or it is nil.
    bool Read(std::string_view accessor, const RecordTable& table, void* record) const;

    template <class Record>
    std::optional<Record> Read(std::string_view accessor) const
    {
        std::optional<Record> record(std::in_place);
        if (!Read(accessor, Record::Table(), &*record)) record.reset();
        return record;
    }

private:
    std::unique_ptr<ParsedMessage> document_;
    RequestReading reading_;
    const _xmlNode* operation_;
};

} // namespace soap
