// Small text helpers for HTTP header lines: ASCII only, as HTTP is.
#pragma once

#include <string_view>

#include "base/ascii_text.h"

namespace soap {

using text::EqualsIgnoringCase;

inline bool IsHttpSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimHttpSpace(std::string_view s) { return text::Trim(s, IsHttpSpace); }

} // namespace soap
