// The pharmacy's request and fiscal coupon numbers of a test run.
#pragma once

#include <cstdint>

namespace quintaro {

// A pseudo-random number from 0 to 9998, from a generator seeded anew from
// the monotonic high-resolution clock for this one draw.
std::int32_t DrawRequestNumber();

} // namespace quintaro
