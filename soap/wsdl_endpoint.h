// The endpoint address a service description gives for a service and port.
#pragma once

#include <string>
#include <string_view>

namespace soap {

// Finds <service name=service><port name=port><soap:address location=...>.
// Throws SoapConvertError when the description is unreadable or names no
// such port.
std::string EndpointFromWSDL(std::string_view wsdl, std::string_view service, std::string_view port);

} // namespace soap
