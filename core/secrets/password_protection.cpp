#include "core/secrets/password_protection.h"

#include <vector>

namespace quintaro {
namespace {

constexpr int kBase64 = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t kNonce = crypto_secretbox_NONCEBYTES;
constexpr std::size_t kMac = crypto_secretbox_MACBYTES;

const unsigned char* Bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// libsodium's decoder reads every byte from 0x80 up as '/', so a value with
// such a byte in place of a '/' would still open; only the alphabet and the
// padding count as Base64.
bool IsBase64Text(std::string_view text)
{
    for (const char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet) return false;
    }
    return true;
}

// Decodes and decrypts stored into password; false, with password empty,
// when it is no Base64 or does not authenticate.
bool Open(const SecretKey& key, std::string_view stored, std::string& password)
{
    if (!IsBase64Text(stored)) return false;
    std::vector<unsigned char> sealed(stored.size() / 4 * 3 + 3);
    std::size_t size = 0;
    if (sodium_base642bin(sealed.data(), sealed.size(), stored.data(), stored.size(), nullptr, &size, nullptr,
                          kBase64) != 0 ||
        size < kNonce + kMac)
        return false;

    password.resize(size - kNonce - kMac);
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(password.data()), sealed.data() + kNonce,
                                   size - kNonce, sealed.data(), key.Data()) != 0) {
        sodium_memzero(password.data(), password.size());
        password.clear();
        return false;
    }
    return true;
}

} // namespace

std::string ProtectPassword(const SecretKey& key, std::string_view password)
{
    std::vector<unsigned char> sealed(kNonce + kMac + password.size());
    randombytes_buf(sealed.data(), kNonce);
    crypto_secretbox_easy(sealed.data() + kNonce, Bytes(password), password.size(), sealed.data(), key.Data());

    std::string text(sodium_base64_encoded_len(sealed.size(), kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), sealed.data(), sealed.size(), kBase64);
    text.pop_back(); // the terminator sodium writes
    return text;
}

std::string UnprotectPassword(const std::optional<SecretKey>& key, std::string_view stored)
{
    // One named result on every path, so it is built in the caller's place
    // and no stray copy of the password is left behind.
    std::string password;
    if (!key || !Open(*key, stored, password)) password.assign(stored);
    return password;
}

} // namespace quintaro
