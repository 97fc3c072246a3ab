// The service's description (WSDL 1.1, RPC/encoded): its five operations and
// every record type, made from the record tables, with the service's names
// and namespace, for a stand-in to serve at ?wsdl.
#pragma once

#include <string>
#include <string_view>

namespace authorizer {

// The description of a service at this address (its soap:address).
std::string ServiceDescription(std::string_view address);

} // namespace authorizer
