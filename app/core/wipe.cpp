#include "app/core/wipe.h"

#include <sodium.h>

namespace quintaro {

void Wipe(std::string& text)
{
    // Growing to the capacity never reallocates, and makes the old bytes
    // behind the end part of the text, so they are wiped as well.
    text.resize(text.capacity());
    sodium_memzero(text.data(), text.size());
    text.clear();
}

ScopedWipe::~ScopedWipe()
{
    for (std::string* text : texts_) Wipe(*text);
}

} // namespace quintaro
