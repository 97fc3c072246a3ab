#include "core/secrets/secret_key.h"

#include <new>
#include <stdexcept>

namespace quintaro {

void InitSodium()
{
    // sodium_init is idempotent and thread-safe; the static only saves the
    // repeated calls.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("The cryptographic library could not be initialised");
}

SecretKey::SecretKey()
{
    InitSodium();
    bytes_.reset(static_cast<unsigned char*>(sodium_malloc(kSize)));
    if (!bytes_) throw std::bad_alloc();
}

} // namespace quintaro
