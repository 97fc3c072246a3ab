// Every form a password can take in a text, made here from the password
// alone and independent of the program's masking: as typed, in UTF-16, each
// XML escaping (named entities, decimal and hexadecimal references, mixed),
// JSON-escaped, percent-encoded, and Base64 at each of three alignments.
#pragma once

#include <openssl/evp.h>

#include <cstdio>
#include <string>
#include <vector>

namespace passwordforms {

// The password's characters: each code point with its UTF-8 bytes.
struct Character {
    char32_t code;
    std::string utf8;
};

inline std::vector<Character> Characters(const std::string& text)
{
    std::vector<Character> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back({code, text.substr(i, length)});
        i += length;
    }
    return out;
}

inline std::string Format(const char* format, unsigned value)
{
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

inline const char* NamedEntity(char32_t c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    default: return nullptr;
    }
}

inline bool IsAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One way of writing each character.
template <class Write>
std::string Each(const std::string& password, Write write)
{
    std::string out;
    std::size_t index = 0;
    for (const Character& c : Characters(password)) out += write(c, index++);
    return out;
}

// XML forms: named where XML names the character (all five, or only the
// three a text node needs), decimal, hexadecimal (either case, with and
// without leading zeros), and the four mixed character by character.
inline std::vector<std::string> XmlForms(const std::string& password)
{
    const auto named = [](bool quotes) {
        return [quotes](const Character& c, std::size_t) -> std::string {
            const char* entity = NamedEntity(c.code);
            if (entity && (quotes || (c.code != '"' && c.code != '\''))) return entity;
            return c.utf8;
        };
    };
    const auto decimal = [](const Character& c, std::size_t) { return Format("&#%u;", c.code); };
    const auto hex = [](const Character& c, std::size_t) { return Format("&#x%x;", c.code); };
    const auto hexPadded = [](const Character& c, std::size_t) { return Format("&#x%04X;", c.code); };
    const auto mixed = [&](const Character& c, std::size_t i) -> std::string {
        switch (i % 4) {
        case 0: return NamedEntity(c.code) ? NamedEntity(c.code) : c.utf8;
        case 1: return decimal(c, i);
        case 2: return hex(c, i);
        default: return c.code == '&' || c.code == '<' ? NamedEntity(c.code) : c.utf8;
        }
    };
    // Only the characters markup needs escaped, each as a reference.
    const auto markupOnly = [&](const Character& c, std::size_t i) -> std::string {
        return NamedEntity(c.code) ? (i % 2 ? decimal(c, i) : hex(c, i)) : c.utf8;
    };
    return {Each(password, named(true)), Each(password, named(false)), Each(password, decimal), Each(password, hex),
            Each(password, hexPadded), Each(password, mixed), Each(password, markupOnly)};
}

inline std::string JsonUnit(unsigned unit) { return Format("\\u%04x", unit); }

inline std::vector<std::string> JsonForms(const std::string& password)
{
    const auto escaped = [](bool slash, bool allAscii) {
        return [slash, allAscii](const Character& c, std::size_t) -> std::string {
            if (c.code == '"') return "\\\"";
            if (c.code == '\\') return "\\\\";
            if (c.code == '/' && slash) return "\\/";
            if (c.code < 0x20) return JsonUnit(c.code);
            if (!allAscii || c.code < 0x80) return c.utf8;
            if (c.code < 0x10000) return JsonUnit(c.code);
            const char32_t v = c.code - 0x10000;
            return JsonUnit(0xD800 + (v >> 10)) + JsonUnit(0xDC00 + (v & 0x3FF));
        };
    };
    const auto unicode = [](const Character& c, std::size_t) -> std::string {
        if (IsAsciiAlnum(c.code)) return c.utf8;
        if (c.code < 0x10000) return JsonUnit(c.code);
        const char32_t v = c.code - 0x10000;
        return JsonUnit(0xD800 + (v >> 10)) + JsonUnit(0xDC00 + (v & 0x3FF));
    };
    return {Each(password, escaped(false, false)), Each(password, escaped(true, false)),
            Each(password, escaped(true, true)), Each(password, unicode)};
}

inline std::vector<std::string> PercentForms(const std::string& password)
{
    std::string upper, lower, spacePlus;
    for (const char c : password) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = IsAsciiAlnum(b) || c == '-' || c == '_' || c == '.' || c == '~';
        upper += unreserved ? std::string(1, c) : Format("%%%02X", b);
        lower += unreserved ? std::string(1, c) : Format("%%%02x", b);
        spacePlus += c == ' ' ? std::string("+") : unreserved ? std::string(1, c) : Format("%%%02X", b);
    }
    return {upper, lower, spacePlus};
}

inline std::string Base64(const std::string& bytes)
{
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The password after 0, 1 and 2 other bytes: the groups of four that its
// bytes alone decide.
inline std::vector<std::string> Base64Forms(const std::string& password)
{
    std::vector<std::string> forms;
    for (const std::string prefix : {"", "x", "xy"}) {
        const std::string encoded = Base64(prefix + password);
        const std::size_t skip = prefix.empty() ? 0 : 4;
        const std::size_t whole = (prefix.size() + password.size()) / 3 * 4;
        if (whole > skip) forms.push_back(encoded.substr(skip, whole - skip));
    }
    return forms;
}

inline std::vector<std::string> Forms(const std::string& password)
{
    std::vector<std::string> forms{password};
    std::string utf16;
    for (const Character& c : Characters(password)) {
        const auto unit = [&](unsigned u) {
            utf16 += static_cast<char>(u & 0xFF);
            utf16 += static_cast<char>(u >> 8);
        };
        if (c.code < 0x10000) {
            unit(c.code);
        } else {
            unit(0xD800 + ((c.code - 0x10000) >> 10));
            unit(0xDC00 + ((c.code - 0x10000) & 0x3FF));
        }
    }
    forms.push_back(utf16);
    for (auto* make : {XmlForms, JsonForms, PercentForms, Base64Forms})
        for (std::string& form : make(password)) forms.push_back(std::move(form));
    return forms;
}

// The first form of any of the passwords that text holds; empty when none.
inline std::string FormIn(const std::string& text, const std::vector<std::string>& passwords)
{
    for (const std::string& password : passwords)
        for (const std::string& form : Forms(password))
            if (text.find(form) != std::string::npos) return form;
    return {};
}

} // namespace passwordforms
