// Currency: a signed 64-bit fixed-point amount with four decimal places,
// stored as the value times 10,000.
#pragma once

#include <cmath>
#include <cstdint>

namespace quintaro {

class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency FromRaw(std::int64_t raw) { Currency c; c.raw_ = raw; return c; }
    // Times 10,000, rounded to the nearest whole number, a half to even.
    static Currency FromDouble(double value) { return FromRaw(static_cast<std::int64_t>(std::nearbyint(value * 10000.0))); }

    constexpr std::int64_t Raw() const { return raw_; }
    constexpr double ToDouble() const { return static_cast<double>(raw_) / 10000.0; }
    friend constexpr bool operator==(Currency, Currency) = default;

private:
    std::int64_t raw_ = 0;
};

} // namespace quintaro
