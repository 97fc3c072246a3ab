// Small text helpers for HTTP header lines: ASCII only, as HTTP is.
#pragma once

#include <string_view>

namespace soap {

inline bool IsHttpSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimHttpSpace(std::string_view s)
{
    while (!s.empty() && IsHttpSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsHttpSpace(s.back())) s.remove_suffix(1);
    return s;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

} // namespace soap
