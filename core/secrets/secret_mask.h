// Keeps passwords out of texts that come from outside the program (replies
// and their headers, the station tool's output, error texts that quote a
// reply) before people see them: wherever a text spells a password, in
// whatever escaping a peer used for each of its characters, the whole of it
// becomes a fixed mark. The requests need no search: the writer records them
// with the passwords already masked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quintaro {

inline constexpr char kSecretMark[] = "********";

// A password of fewer characters than this is not searched for: one or two
// characters turn up all over any reply, and masking each would leave
// nothing to read.
inline constexpr std::size_t kShortestMaskedSecret = 3;

class SecretMask {
public:
    SecretMask() = default;
    SecretMask(const SecretMask&) = delete;
    SecretMask& operator=(const SecretMask&) = delete;
    ~SecretMask();

    // An empty or short secret masks nothing.
    void Add(std::string_view secret);
    std::string Apply(std::string_view text) const;

private:
    std::size_t MatchEnd(std::string_view text, std::size_t start) const;

    std::vector<std::string> secrets_;  // longest first, so a longer one is masked whole
    std::vector<std::string> base64_;   // each secret's Base64 cores, longest first
};

} // namespace quintaro
