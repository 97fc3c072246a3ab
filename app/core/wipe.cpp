/*
 * Calls Wipe, on destruction, for the strings texts_ points to.
 */
#include "app/core/wipe.h"

namespace quintaro {

ScopedWipe::~ScopedWipe()
{
    for (std::string* text : texts_) Wipe(*text);
}

} // namespace quintaro
