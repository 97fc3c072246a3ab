/*
 * Finds the first place where a byte string stops being text XML 1.0 can carry, and escapes
 * character data for output. FindBadText decodes UTF-8 by hand and asks IsXmlChar about the
 * characters outside its ASCII fast path. AppendEscaped makes no such check, so a caller that
 * needs legal XML has to run FindBadText first.
 */
#include "soap/xml_text.h"

namespace soap {
namespace {

bool IsXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

} // namespace

std::optional<BadText> FindBadText(std::string_view s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b >= 0x20 && b < 0x80) { // the common case
            ++i;
            continue;
        }
        std::size_t len;
        char32_t c;
        // Smallest value a sequence of this length may carry: E0 80 80 decodes to 0, below 0x800,
        // and so counts as malformed.
        char32_t least;
        if (b < 0x80) { len = 1; c = b; least = 0; }
        else if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; least = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; least = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; least = 0x10000; }
        else return BadText{i, 0, true};
        if (n - i < len) return BadText{i, 0, true};
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return BadText{i, 0, true};
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return BadText{i, 0, true};
        if (!IsXmlChar(c)) return BadText{i, c, false};
        i += len;
    }
    return std::nullopt;
}

void AppendEscaped(std::string& out, std::string_view text)
{
    // Start of the run not yet copied: with "a<b" it moves from 0 to 2, and the last append adds
    // the "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::string_view reference;
        switch (text[i]) {
        case '<': reference = "&lt;"; break;
        case '>': reference = "&gt;"; break;
        case '&': reference = "&amp;"; break;
        case '\r': reference = "&#13;"; break;
        default: continue;
        }
        out.append(text.substr(plain, i - plain));
        out.append(reference);
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

} // namespace soap
