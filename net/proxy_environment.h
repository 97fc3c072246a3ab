// The proxy an https exchange goes through, as libcurl takes it from the
// environment when it is given none (the exchange gives none): https_proxy
// (else HTTPS_PROXY), else all_proxy (else ALL_PROXY), unless no_proxy (else
// NO_PROXY) names the host. libcurl 7.88 reports no such choice, so a
// diagnosis reads the same variables by the same rules.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/connection_facts.h"

namespace net {

// A variable's value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// For a host of an https address (an IPv6 address with or without its
// brackets). lookup defaults to the process environment.
base::ProxyChoice HttpsProxyFor(std::string_view host, const EnvironmentLookup& lookup = {});

// Whether a no_proxy list names the host: "*" alone names every host; each
// entry, separated by commas or blanks, names a host and the hosts under it
// (a leading or trailing dot aside), or an IP address, with /bits for a network.
bool NoProxyNames(std::string_view list, std::string_view host);

} // namespace net
