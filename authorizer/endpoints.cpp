/*
 * Builds the addresses by joining strings.
 */
#include "authorizer/endpoints.h"

#include <algorithm>

namespace authorizer {

std::string ServiceAddress(const std::string& given, bool homologation)
{
    if (!given.empty()) return given;
    std::string address = "https://";
    address += homologation ? HomologationHost : ProductionHost;
    address += ServicePath;
    return address;
}

std::string DescriptionAddress(std::string address)
{
    // Without a '#', find returns npos; min turns it into size(), which erases nothing, where
    // erase(npos) would throw.
    address.erase(std::min(address.find('#'), address.size()));
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "wsdl";
}

} // namespace authorizer
