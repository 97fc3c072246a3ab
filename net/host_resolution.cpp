/*
 * Asks the system's resolver for a host's addresses and returns them as distinct numeric texts in
 * the resolver's order, or its error text instead.
 */
#include "net/host_resolution.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>

namespace net {
namespace {

struct AddrInfoFree {
    void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

} // namespace

base::HostResolution ResolveHost(std::string host)
{
    // getaddrinfo takes no brackets: "[::1]" is looked up as "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;  // each address once, as a TCP connection would use it
    addrinfo* found = nullptr;
    base::HostResolution resolution;
    if (const int error = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); error != 0) {
        resolution.error = gai_strerror(error);
        return resolution;
    }
    // Owned only after success; on error there is no list to free.
    const std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
        char text[NI_MAXHOST] = {};
        // An entry that cannot be put as text is skipped, so success can yield no addresses.
        if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        if (std::find(resolution.addresses.begin(), resolution.addresses.end(), text) == resolution.addresses.end())
            resolution.addresses.emplace_back(text);
    }
    return resolution;
}

} // namespace net
