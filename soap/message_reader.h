// The reader of RPC/encoded SOAP messages, driven by the record tables:
// replies as the program reads them, and requests as a service reads them.
// Both rest on one libxml2 tree from the hardened parse, with hrefs resolved
// through a map of the document's ids.
#pragma once

#include <memory>
#include <optional>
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

// A request as the service receives it: the operation, then its accessors
// read as records. The body must outlive it.
class ReceivedRequest {
public:
    // Throws as ReadReply does, and SoapConvertError when the Body holds
    // no operation element.
    explicit ReceivedRequest(std::string_view body);
    ~ReceivedRequest();
    ReceivedRequest(const ReceivedRequest&) = delete;
    ReceivedRequest& operator=(const ReceivedRequest&) = delete;

    std::string_view Operation() const;
    std::string_view OperationNamespace() const;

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
    const _xmlNode* operation_;
};

} // namespace soap
