// The request writer: an operation and its two records become the SOAP 1.1
// RPC/encoded envelope, as UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

#include "service/soap/remotable.h"

namespace soap {

// Throws ESOAPDomConvertError when a text cannot travel in XML 1.0 or a
// record's type is not registered.
std::string WriteRequest(std::string_view operation, std::string_view nameSpace, const TRemotable* in0,
                         const TRemotable* in1);

} // namespace soap
