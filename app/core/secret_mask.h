// Keeps passwords out of what the program writes for people to read: every
// form a password can take in a message (as it is, escaped for XML or JSON,
// percent-encoded, Base64) is replaced by a fixed mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quintaro {

inline constexpr char kSecretMark[] = "********";

class SecretMask {
public:
    SecretMask() = default;
    SecretMask(const SecretMask&) = delete;
    SecretMask& operator=(const SecretMask&) = delete;
    ~SecretMask();

    // An empty secret masks nothing.
    void Add(std::string_view secret);
    std::string Apply(std::string_view text) const;

private:
    std::vector<std::string> forms_;  // longest first, so a longer form is masked whole
};

} // namespace quintaro
