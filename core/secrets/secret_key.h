// A secret key in memory that is kept out of swap where the system allows,
// fenced by guard pages, and wiped when it goes (libsodium's secure memory).
#pragma once

#include <sodium.h>

#include <cstddef>
#include <memory>

namespace quintaro {

// Makes libsodium ready; safe to call any number of times.
void InitSodium();

class SecretKey {
public:
    static constexpr std::size_t kSize = crypto_secretbox_KEYBYTES;

    // Uninitialised bytes; fill them with Data().
    SecretKey();

    unsigned char* Data() { return bytes_.get(); }
    const unsigned char* Data() const { return bytes_.get(); }

private:
    struct Free {
        void operator()(unsigned char* p) const { sodium_free(p); } // wipes, then frees
    };
    std::unique_ptr<unsigned char, Free> bytes_;
};

} // namespace quintaro
