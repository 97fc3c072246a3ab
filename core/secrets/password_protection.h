// The protected form of a stored password: standard Base64 (with padding) of
// a random nonce followed by the crypto_secretbox ciphertext under the
// account's key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/secrets/secret_key.h"

namespace quintaro {

std::string ProtectPassword(const SecretKey& key, std::string_view password);

// The password that stored protects. A value that is no Base64, or does not
// authenticate under key, or any value when there is no key, is taken as the
// password itself: a file from before protection, or from another account,
// still loads.
std::string UnprotectPassword(const std::optional<SecretKey>& key, std::string_view stored);

} // namespace quintaro
