#include "core/secrets/secret_mask.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "core/secrets/wipe.h"
#include "base/utf8.h"
#include "authorizer/message_text.h"

// A password is found by reading the text back, not by listing the forms it
// could take: at each place, a character may be written as it is or as an
// escape (an XML entity or character reference, a JSON escape, a percent
// escape), and a peer may mix them freely. The search follows every reading
// that keeps spelling the password. Base64 scrambles whole groups of bytes,
// so its forms are made from the password itself.

namespace quintaro {
namespace {

std::size_t Characters(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<unsigned> HexNumber(std::string_view digits)
{
    unsigned value = 0;
    for (const char c : digits) {
        const int digit = HexValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// An escape at the start of text and what it stands for.
struct Escape {
    std::string text;
    std::size_t length;
};

// A JSON string escape (RFC 8259), a UTF-16 surrogate pair as one.
std::optional<Escape> JsonEscape(std::string_view text)
{
    if (text.size() < 2 || text[0] != '\\') return std::nullopt;
    const auto simple = [](char c) -> std::optional<char> {
        switch (c) {
        case '"': case '\\': case '/': return c;
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return std::nullopt;
        }
    };
    if (const auto c = simple(text[1])) return Escape{std::string(1, *c), 2};
    if (text[1] != 'u' || text.size() < 6) return std::nullopt;
    const auto unit = HexNumber(text.substr(2, 4));
    if (!unit) return std::nullopt;
    char32_t code = *unit;
    std::size_t length = 6;
    if (code >= 0xD800 && code <= 0xDBFF) {
        const auto low = text.size() >= 12 && text.substr(6, 2) == "\\u" ? HexNumber(text.substr(8, 4)) : std::nullopt;
        if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
        length = 12;
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
        return std::nullopt;
    }
    Escape escape{{}, length};
    text::AppendUtf8(escape.text, code);
    return escape;
}

// A percent escape of one byte, or '+' for a space as forms encode it.
std::optional<Escape> PercentEscape(std::string_view text)
{
    if (text.starts_with('+')) return Escape{" ", 1};
    if (text.size() < 3 || text[0] != '%') return std::nullopt;
    const auto byte = HexNumber(text.substr(1, 2));
    if (!byte) return std::nullopt;
    return Escape{std::string(1, static_cast<char>(*byte)), 3};
}

std::optional<Escape> EscapeAt(std::string_view text)
{
    switch (text.empty() ? '\0' : text[0]) {
    case '&':
        if (auto reference = authorizer::ReadXmlReference(text))
            return Escape{std::move(reference->text), reference->length};
        return std::nullopt;
    case '\\': return JsonEscape(text);
    case '%':
    case '+': return PercentEscape(text);
    default: return std::nullopt;
    }
}

std::string Base64(std::string_view s)
{
    std::string out(sodium_base64_ENCODED_LEN(s.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(s.data()), s.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

// The part of the Base64 text that the secret alone decides when it starts
// at each of the three byte offsets a longer text can place it at: the
// groups that hold none of the surrounding bytes.
std::vector<std::string> Base64Cores(std::string_view secret)
{
    std::vector<std::string> cores;
    for (std::size_t offset = 0; offset < 3; ++offset) {
        const std::size_t skipGroups = offset == 0 ? 0 : 1;
        const std::size_t whole = (offset + secret.size()) / 3;  // groups of three bytes that end inside it
        if (whole <= skipGroups) continue;
        std::string padded(offset, '\0');
        padded.append(secret);
        std::string encoded = Base64(padded);
        cores.push_back(encoded.substr(skipGroups * 4, (whole - skipGroups) * 4));
        text::Wipe(encoded);
        text::Wipe(padded);
    }
    return cores;
}

void AddLongestFirst(std::vector<std::string>& list, std::string item)
{
    if (std::find(list.begin(), list.end(), item) != list.end()) {
        text::Wipe(item);
        return;
    }
    list.push_back(std::move(item));
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
}

} // namespace

SecretMask::~SecretMask()
{
    for (std::string& secret : secrets_) text::Wipe(secret);
    for (std::string& core : base64_) text::Wipe(core);
}

void SecretMask::Add(std::string_view secret)
{
    if (Characters(secret) < kShortestMaskedSecret) return;
    AddLongestFirst(secrets_, std::string(secret));
    for (std::string& core : Base64Cores(secret)) AddLongestFirst(base64_, std::move(core));
}

// Where the longest reading of a secret that starts at `start` ends; 0 when
// no secret starts there. Each step reads one byte as it is, or one escape,
// and must go on spelling the secret; the places already tried are kept, so
// mixed escapes cost no more than the text is long.
std::size_t SecretMask::MatchEnd(std::string_view text, std::size_t start) const
{
    const char first = text[start];
    const bool mayEscape = first == '&' || first == '\\' || first == '%' || first == '+';
    for (const std::string& secret : secrets_) {
        if (first != secret[0] && !mayEscape) continue;
        std::size_t end = 0;
        std::vector<std::pair<std::size_t, std::size_t>> pending{{start, 0}};  // (in text, in secret)
        std::unordered_set<std::size_t> tried;
        while (!pending.empty()) {
            const auto [at, matched] = pending.back();
            pending.pop_back();
            if (matched == secret.size()) {
                end = std::max(end, at);
                continue;
            }
            if (at >= text.size() || !tried.insert(at * (secret.size() + 1) + matched).second) continue;
            if (text[at] == secret[matched]) pending.emplace_back(at + 1, matched + 1);
            if (const auto escape = EscapeAt(text.substr(at));
                escape && std::string_view(secret).substr(matched).starts_with(escape->text))
                pending.emplace_back(at + escape->length, matched + escape->text.size());
        }
        if (end) return end;
    }
    for (const std::string& core : base64_)
        if (text.substr(start).starts_with(core)) return start + core.size();
    return 0;
}

std::string SecretMask::Apply(std::string_view text) const
{
    if (secrets_.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t end = MatchEnd(text, at)) {
            out += kSecretMark;
            at = end;
        } else {
            out += text[at++];
        }
    }
    return out;
}

} // namespace quintaro
