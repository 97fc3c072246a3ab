// The key that protects the stored passwords for this user account: 32
// random bytes in $XDG_CONFIG_HOME/quintaro/password.key (~/.config/quintaro/
// when XDG_CONFIG_HOME is unset), the folder made 0700 and the file 0600 on
// first use. It stands in for the Windows per-user data protection: another
// account, without this file, cannot unprotect the values.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "core/secrets/secret_key.h"

namespace quintaro {

// What is wrong with the key file.
enum class KeyProblem {
    NoHome,          // the home folder of the account is not known
    FolderNotMade,   // its folder cannot be made
    Unreadable,
    NotAFile,        // something else has its name
    OpenToOthers,    // its mode lets others read it
    Damaged,         // not the size of a key
    NotMade,         // a new key cannot be written
};

// The key file cannot be made, or must not be used.
class PasswordKeyError : public std::runtime_error {
public:
    PasswordKeyError(KeyProblem problem, std::string path, const std::string& message)
        : std::runtime_error(message), problem_(problem), path_(std::move(path)) {}

    KeyProblem Problem() const { return problem_; }
    // The key file, or the folder that could not be made; empty for NoHome.
    const std::string& Path() const { return path_; }

private:
    KeyProblem problem_;
    std::string path_;
};

std::string PasswordKeyFolder();
std::string PasswordKeyPath();

// For reading stored passwords: the key, or none when there is no usable
// one (missing, unreadable, open to other users, damaged). Never makes one.
std::optional<SecretKey> ReadPasswordKey();

// For storing passwords: the key, made on first use. When two processes make
// it at once, both end up with the one that was published first. Throws
// PasswordKeyError when the key cannot be made, or when the existing file is
// open to other users or damaged: a password is never stored under a key
// others may have read.
SecretKey ReadOrMakePasswordKey();

} // namespace quintaro
