// The layouts of the two masked fields, in Qt's input-mask letters: "0" a
// digit position, any other character a literal kept in the text. What the
// window's fields enforce and what the terminal program checks its options
// against.
#pragma once

#include <string_view>

namespace quintaro {

inline constexpr std::string_view kCnpjLayout = "00.000.000/0000-00";
inline constexpr std::string_view kCpfLayout = "000.000.000-00";

} // namespace quintaro
