// Wiping a secret held in an ordinary string before its memory is given back.
#pragma once

#include <sodium.h>

#include <string>

namespace quintaro {

// Zeroes the whole buffer, not only the current text: bytes past the end may
// still hold a longer secret from before. The string is left empty.
inline void WipeText(std::string& text)
{
    text.resize(text.capacity()); // within the capacity: no new buffer
    sodium_memzero(text.data(), text.size());
    text.clear();
}

} // namespace quintaro
