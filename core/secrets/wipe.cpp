#include "core/secrets/wipe.h"

namespace quintaro {

ScopedWipe::~ScopedWipe()
{
    for (std::string* text : texts_) Wipe(*text);
}

} // namespace quintaro
