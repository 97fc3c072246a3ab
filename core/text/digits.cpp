#include "core/text/digits.h"

namespace quintaro {

std::string DigitsOf(std::string_view text)
{
    // UTF-8 continuation and lead bytes are never in '0'..'9', so other
    // scripts' digits (full-width and the like) drop out with the rest.
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

} // namespace quintaro
