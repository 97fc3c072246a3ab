// Text helpers for protocol and file words (HTTP header names, SOAP flags,
// XML Schema number words, profile-file names): ASCII only, whatever the
// locale. What counts as blank differs by format, so each caller names it.
#pragma once

#include <string_view>

namespace text {

constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal but for the case of ASCII letters; other bytes must match exactly.
constexpr bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// White space as XML counts it.
constexpr bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Without the characters at its end for which isBlank holds.
template <class IsBlank>
constexpr std::string_view TrimEnd(std::string_view s, IsBlank isBlank)
{
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Without the characters at both ends for which isBlank holds.
template <class IsBlank>
constexpr std::string_view Trim(std::string_view s, IsBlank isBlank)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return TrimEnd(s, isBlank);
}

} // namespace text
