/*
 * Wipes the strings through stored pointers, so they must outlive the guard.
 */
#include "core/secrets/wipe.h"

namespace quintaro {

ScopedWipe::~ScopedWipe()
{
    for (std::string* text : texts_) text::Wipe(*text);
}

} // namespace quintaro
