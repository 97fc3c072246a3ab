// Overwriting a secret text where it lives, so that freeing it leaves no
// copy behind in the process's memory.
#pragma once

#include <string.h>  // explicit_bzero: a store the compiler may not drop

#include <string>

namespace text {

// Overwrites every byte the text holds, its spare capacity included, and
// empties it.
inline void Wipe(std::string& text)
{
    // Growing to the capacity never reallocates, and makes the old bytes
    // behind the end part of the text, so they are wiped as well.
    text.resize(text.capacity());
    explicit_bzero(text.data(), text.size());
    text.clear();
}

} // namespace text
