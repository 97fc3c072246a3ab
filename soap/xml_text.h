// Text as XML 1.0 carries it: which texts it can carry at all, and the
// escaping of character data.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace soap {

// Where a text stops being something XML 1.0 can carry: malformed UTF-8, or
// a character outside the Char production (most C0 controls, surrogates,
// U+FFFE, U+FFFF).
struct BadText {
    std::size_t offset;
    char32_t character; // 0 with malformed UTF-8 (U+0000 itself is caught as a character)
    bool malformed;
};

std::optional<BadText> FindBadText(std::string_view text);

// Character data as libxml2's serialiser escapes it: '<', '>' and '&', and
// CR as a reference so that a reader does not fold it into a line feed.
void AppendEscaped(std::string& out, std::string_view text);

} // namespace soap
