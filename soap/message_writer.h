// The writer of RPC/encoded SOAP 1.1 messages, driven by the record tables:
// requests as the program sends them, and replies and faults as the
// service's Java stack writes them (for a stand-in service and for tests).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "soap/record_table.h"

namespace soap {

// A request twice over from one pass: the bytes to send, and the copy to
// record, in which every secret field's text reads "********".
struct WrittenRequest {
    std::string wire;
    std::string recorded;
};

// One accessor of an operation element and the record it refers to; a null
// record is written as nil.
struct Parameter {
    std::string_view name;
    const RecordTable& table;
    const void* record;
};

// Records are numbered in the order they are written (a present date-time
// takes a number too, though it shows none), the operation's accessors
// first, each record followed by the records of its arrays. Throws
// SoapConvertError when a text cannot travel in XML 1.0; the message
// names the field, never its value.
WrittenRequest WriteRequest(std::string_view operation, std::string_view nameSpace,
                            std::initializer_list<Parameter> parameters);

template <class In0, class In1>
    requires requires { In0::Table(); In1::Table(); }
WrittenRequest WriteRequest(std::string_view operation, std::string_view nameSpace, const In0& in0, const In1& in1)
{
    return WriteRequest(operation, nameSpace, {{"in0", In0::Table(), &in0}, {"in1", In1::Table(), &in1}});
}

// The reply to operation as Apache Axis 1 writes it: <ns1:opResponse>
// holding <opReturn href="#id0"/>, then every record as a multiRef element
// with its own namespace declarations, arrays as soapenc:Array whose items
// refer to further multiRefs. No record: the return accessor is nil.
std::string WriteReply(std::string_view operation, std::string_view nameSpace, const RecordTable& table,
                       const void* record);

template <class Reply>
std::string WriteReply(std::string_view operation, std::string_view nameSpace, const std::optional<Reply>& reply)
{
    return WriteReply(operation, nameSpace, Reply::Table(), reply ? &*reply : nullptr);
}

// A SOAP 1.1 Fault reply.
std::string WriteFault(std::string_view faultCode, std::string_view faultString);

} // namespace soap
