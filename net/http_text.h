// Small text helpers for HTTP header lines: ASCII only, as HTTP is.
#pragma once

#include <string_view>

#include "base/ascii_text.h"

namespace net {

inline bool IsHttpSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimHttpSpace(std::string_view s) { return text::Trim(s, IsHttpSpace); }

// A line as sent or received, without its CRLF (or bare LF).
inline std::string_view WithoutLineEnd(std::string_view line)
{
    if (line.ends_with('\n')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

} // namespace net
