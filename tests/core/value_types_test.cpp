/*
 * Checks the conversion between doubles and a currency's raw count of ten-thousandths in both
 * directions, and the filter that reduces text to its ASCII digits.
 */
#include <gtest/gtest.h>

#include "core/text/currency.h"
#include "core/text/digits.h"

namespace {

using quintaro::Currency;

TEST(CurrencyValue, FromRealRoundsHalfToEven)
{
    // 0.00025 scales to 2.5 and goes to 2, while 1.00005 must give 10001 because its product in
    // binary lies just above the half.
    const struct {
        double value;
        std::int64_t raw;
    } cases[] = {
        {30, 300000}, {0.99, 9900}, {12.34, 123400}, {0, 0}, {-12.34, -123400},
        // Products that land exactly on a half go to the even neighbour.
        {0.00005, 0}, {0.00025, 2}, {0.00035, 4}, {0.00045, 4}, {2.00025, 20002}, {0.12345, 1234},
        {-0.00035, -4},
        // Otherwise the nearest whole number wins.
        {1.00005, 10001}, {12.34565, 123456},
    };
    for (const auto& c : cases) EXPECT_EQ(Currency::FromDouble(c.value).Raw(), c.raw) << c.value;
}

TEST(CurrencyValue, BackToRealDividesBy10000)
{
    EXPECT_EQ(Currency::FromRaw(300000).ToDouble(), 30.0);
    EXPECT_EQ(Currency::FromRaw(9900).ToDouble(), 0.99);
    EXPECT_EQ(Currency::FromRaw(123400).ToDouble(), 12.34);
    // Exact equality is fair here: 1234.5678 becomes 12345678, and dividing that by 10000 yields
    // the double nearest to 1234.5678 again.
    for (double v : {30.0, 0.99, 12.34, 1234.5678})
        EXPECT_EQ(Currency::FromDouble(v).ToDouble(), v);
}

TEST(DigitsOf, KeepsOnlyAsciiDigitsInOrder)
{
    // The last two literals are split because a hex escape would otherwise swallow the digit after
    // it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"555.555.553-93", "55555555393"},
        {"  .   .   /    -  ", ""},
        {"", ""},
        {"abc", ""},
        {"12.345.678/0001-95", "12345678000195"},
        {"12.3  .   /    -  ", "123"},
        {"\xEF\xBC\x91\xEF\xBC\x92" "3", "3"},   // full-width one and two
        {"\xD9\xA1\xD9\xA2" "4", "4"},           // Arabic-Indic digits
    };
    for (const auto& c : cases) EXPECT_EQ(quintaro::DigitsOf(c.in), c.out) << c.in;
}

} // namespace
