// The request writer: an operation and its two records become the SOAP 1.1
// RPC/encoded envelope, as UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

#include "service/soap/remotable.h"

namespace soap {

// What stands for a secret text in the recorded copy of a request.
inline constexpr std::string_view kRedactedText = "********";

// One request, written once: the bytes for the wire, and the copy a run's
// record keeps, in which the text of every secret property (the
// passwords) is kRedactedText. The two differ only there.
struct WrittenRequest {
    std::string wire;
    std::string recorded;
};

// Throws ESOAPDomConvertError when a text cannot travel in XML 1.0 or a
// record's type is not registered.
WrittenRequest WriteRequest(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                            const TRemotable* in1);

} // namespace soap
