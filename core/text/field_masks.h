// The edit masks of the two masked fields: what the window's fields enforce
// and what the terminal program checks its options against.
#pragma once

namespace quintaro {

inline constexpr char kCnpjMask[] = "00\\.000\\.000\\/0000\\-00;1;_";
inline constexpr char kCpfMask[] = "000\\.000\\.000\\-00;1;_";

} // namespace quintaro
