// The reply reader: a reply body becomes the operation's result record, no
// record, or an error.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "service/soap/remotable.h"

namespace soap {

// Reads a SOAP 1.1 (or 1.2) reply: records written inline or as separate
// multi-reference elements, classes from xsi:type where they derive from the
// expected one. The record returned is new and the caller's.
//
// Returns null when the Body carries no result (no response element, or a
// response element without exactly one child). Throws EXmlParseError for a
// body that is not well-formed, ERemotableException for a Fault or a header
// that must be understood, ESOAPDomConvertError for a malformed envelope,
// EConvertError and EXSDateTimeException for values that are not what their
// property holds.
std::unique_ptr<TRemotable> ReadReply(std::string_view body, const ClassInfo& expected);

// The message of the Fault a reply body carries (as ReadReply would raise
// it); empty when the body is no SOAP message or carries no Fault.
std::string FaultMessageIn(std::string_view body);

} // namespace soap
