/*
 * Draws each number without remembering earlier ones, so the request and coupon numbers of one run
 * may be equal.
 */
#include "core/run/request_number.h"

#include <chrono>
#include <random>

namespace quintaro {

std::int32_t DrawRequestNumber()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    std::mt19937 generator(static_cast<std::mt19937::result_type>(ticks));
    std::uniform_int_distribution<std::int32_t> number(0, 9998);
    return number(generator);
}

} // namespace quintaro
