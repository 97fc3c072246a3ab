// The addresses a host name stands for, as the system's resolver gives them
// (getaddrinfo: the hosts file, then DNS), before anything connects.
#pragma once

#include <string>
#include <vector>

namespace soap {

struct HostResolution {
    std::vector<std::string> addresses;  // numeric, each once, in the resolver's order
    std::string error;                   // the resolver's text when it found none
};

// An IP address given as the host is its own answer. An IPv6 address may
// keep its brackets.
HostResolution ResolveHost(std::string host);

} // namespace soap
