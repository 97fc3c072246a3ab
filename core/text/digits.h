// DigitsOf: the ASCII digits of a text, in order; everything else goes.
#pragma once

#include <string>
#include <string_view>

namespace quintaro {

std::string DigitsOf(std::string_view text);

} // namespace quintaro
