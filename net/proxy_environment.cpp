#include "net/proxy_environment.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/ascii_text.h"

namespace net {
namespace {

// libcurl reads the scheme's own variable in lower case first; for https the
// upper-case one is read too (only http_proxy lacks it).
constexpr const char* kProxyVariables[][2] = {{"https_proxy", "HTTPS_PROXY"}, {"all_proxy", "ALL_PROXY"}};
constexpr const char* kNoProxyVariables[] = {"no_proxy", "NO_PROXY"};
constexpr std::string_view kEveryHost = "*";

enum class HostKind { Name, Ipv4, Ipv6 };

bool IsListBlank(char c) { return c == ' ' || c == '\t'; }

// An IP address in network order, and how many of its bits count.
struct IpAddress {
    std::array<unsigned char, 16> bytes{};
    unsigned bits = 0;
};

std::optional<IpAddress> ParseIp(const std::string& text, HostKind kind)
{
    IpAddress address;
    const int family = kind == HostKind::Ipv4 ? AF_INET : AF_INET6;
    if (inet_pton(family, text.c_str(), address.bytes.data()) != 1) return std::nullopt;
    address.bits = kind == HostKind::Ipv4 ? 32 : 128;
    return address;
}

// As libcurl compares an address with an entry: the entry's network, its
// whole address when it gives no bits (or zero).
bool InNetwork(const IpAddress& host, std::string_view entry, HostKind kind)
{
    unsigned bits = 0;
    if (const auto slash = entry.find('/'); slash != std::string_view::npos) {
        const std::string_view count = entry.substr(slash + 1);
        std::from_chars(count.data(), count.data() + count.size(), bits);
        entry = entry.substr(0, slash);
    }
    const std::optional<IpAddress> network = ParseIp(std::string(entry), kind);
    if (!network || bits > host.bits) return false;
    if (bits == 0) bits = host.bits;
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned mask = 0x80u >> (i % 8);
        if ((host.bytes[i / 8] & mask) != (network->bytes[i / 8] & mask)) return false;
    }
    return true;
}

bool NamesHost(std::string_view entry, std::string_view name)
{
    if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.size() == name.size()) return text::EqualsIgnoringCase(entry, name);
    // A domain names the hosts under it, not one that merely ends the same.
    return entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
           text::EqualsIgnoringCase(entry, name.substr(name.size() - entry.size()));
}

} // namespace

bool NoProxyNames(std::string_view list, std::string_view host)
{
    if (host.empty() || list.empty()) return false;
    if (list == kEveryHost) return true;

    if (host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return false;
        host = host.substr(1, close - 1);
    }
    HostKind kind = HostKind::Name;
    std::optional<IpAddress> address;
    if ((address = ParseIp(std::string(host), HostKind::Ipv4))) kind = HostKind::Ipv4;
    else if ((address = ParseIp(std::string(host), HostKind::Ipv6))) kind = HostKind::Ipv6;
    else if (host.back() == '.') host.remove_suffix(1);

    while (!list.empty()) {
        while (!list.empty() && (IsListBlank(list.front()) || list.front() == ',')) list.remove_prefix(1);
        std::size_t length = 0;
        while (length < list.size() && !IsListBlank(list[length]) && list[length] != ',') ++length;
        const std::string_view entry = list.substr(0, length);
        list.remove_prefix(length);
        if (entry.empty()) continue;
        if (kind == HostKind::Name ? NamesHost(entry, host) : InNetwork(*address, entry, kind)) return true;
    }
    return false;
}

base::ProxyChoice HttpsProxyFor(std::string_view host, const EnvironmentLookup& lookup)
{
    const auto value = [&lookup](const char* name) -> const char* {
        return lookup ? lookup(name) : std::getenv(name);
    };
    base::ProxyChoice choice;
    for (const char* name : kNoProxyVariables) {
        const char* list = value(name);
        if (!list) continue;
        if (NoProxyNames(list, host)) {
            choice.excludedBy = name;
            return choice;
        }
        break;  // the lower-case one, when set, hides the upper-case one
    }
    for (const auto& pair : kProxyVariables) {
        for (const char* name : pair) {
            if (const char* proxy = value(name)) {
                // Set but empty: no proxy, and the variables after it are not read.
                choice.variable = name;
                choice.proxy = proxy;
                return choice;
            }
        }
    }
    return choice;
}

} // namespace net
