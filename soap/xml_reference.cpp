#include "soap/xml_reference.h"

#include <libxml/entities.h>
#include <libxml/xmlstring.h>

#include <algorithm>

#include "base/utf8.h"

namespace soap {
namespace {

// Longer than any predefined entity's name or any code point's digits,
// even with a few leading zeros.
constexpr std::size_t kLongestReference = 16;

int DigitValue(char c, int base)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<XmlReference> ReadXmlReference(std::string_view text)
{
    if (text.size() < 3 || text[0] != '&') return std::nullopt;
    const std::size_t semicolon = text.substr(0, kLongestReference).find(';');
    if (semicolon == std::string_view::npos || semicolon < 2) return std::nullopt;
    const std::string_view body = text.substr(1, semicolon - 1);

    if (body[0] != '#') {
        // The five named ones are libxml2's own.
        const std::string name(body);
        const xmlEntity* entity = xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(name.c_str()));
        if (!entity || !entity->content) return std::nullopt;
        return XmlReference{reinterpret_cast<const char*>(entity->content), semicolon + 1};
    }
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');  // X: as HTML reads it
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return std::nullopt;
    const int base = hex ? 16 : 10;
    char32_t code = 0;
    for (const char c : digits) {
        const int value = DigitValue(c, base);
        if (value < 0) return std::nullopt;
        code = std::min<char32_t>(code * base + value, 0x110000);  // past the last code point stays past it
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    XmlReference reference{{}, semicolon + 1};
    text::AppendUtf8(reference.text, code);
    return reference;
}

} // namespace soap
