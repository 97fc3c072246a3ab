// The addresses a host name stands for, as the system's resolver gives them
// (getaddrinfo: the hosts file, then DNS), before anything connects.
#pragma once

#include <string>

#include "base/connection_facts.h"

namespace net {

// An IP address given as the host is its own answer. An IPv6 address may
// keep its brackets.
base::HostResolution ResolveHost(std::string host);

} // namespace net
