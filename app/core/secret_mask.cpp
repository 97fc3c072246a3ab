/*
 * Turns each added secret into the spellings it may have in a message and replaces those spellings
 * in text. Add builds the forms through the escaping helpers and Base64Cores, and merges them into
 * forms_, which Apply then reads in order. A secret must be added before the text that holds it
 * goes through Apply. The destructor passes the stored forms to Wipe.
 */
#include "app/core/secret_mask.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

#include "app/core/wipe.h"

namespace quintaro {
namespace {

std::string XmlEscaped(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // An XML parser would turn a raw carriage return into a line feed.
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string JsonEscaped(std::string_view s)
{
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\' || c == '/') out += '\\';
        out += c;
    }
    return out;
}

std::string PercentEncoded(std::string_view s)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        // Unsigned, because isalnum is undefined for negative values and the shift must index kHex
        // from 0 to 15.
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 0xF];
        }
    }
    return out;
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
        // At offsets 1 and 2 the first group mixes in foreign bytes. With 8 secret bytes at offset
        // 1, whole is 3, so groups 1 and 2 remain: 8 characters for secret bytes 2 to 7.
        const std::size_t skipGroups = offset == 0 ? 0 : 1;
        const std::size_t whole = (offset + secret.size()) / 3;  // groups of three bytes that end inside it
        if (whole <= skipGroups) continue;
        std::string padded(offset, '\0');
        padded.append(secret);
        const std::string encoded = Base64(padded);
        cores.push_back(encoded.substr(skipGroups * 4, (whole - skipGroups) * 4));
    }
    return cores;
}

} // namespace

SecretMask::~SecretMask()
{
    for (std::string& form : forms_) Wipe(form);
}

void SecretMask::Add(std::string_view secret)
{
    if (secret.empty()) return;
    std::vector<std::string> forms{std::string(secret), XmlEscaped(secret), JsonEscaped(secret),
                                   PercentEncoded(secret)};
    for (std::string& core : Base64Cores(secret)) forms.push_back(std::move(core));
    // A secret with nothing to escape gives equal forms, kept once.
    for (std::string& form : forms)
        if (!form.empty() && std::find(forms_.begin(), forms_.end(), form) == forms_.end())
            forms_.push_back(std::move(form));
    // With "&" masked before "&amp;", the text would keep a stray "amp;".
    std::sort(forms_.begin(), forms_.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
}

std::string SecretMask::Apply(std::string_view text) const
{
    std::string out(text);
    for (const std::string& form : forms_) {
        // The search resumes after the mark, so a replacement is not searched again for the same
        // form.
        for (std::size_t at = out.find(form); at != std::string::npos; at = out.find(form, at + sizeof kSecretMark - 1))
            out.replace(at, form.size(), kSecretMark);
    }
    return out;
}

} // namespace quintaro
