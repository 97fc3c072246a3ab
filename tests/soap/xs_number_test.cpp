/*
 * Checks the text form of numbers in both directions: doubles to text and back, and text to int.
 * Writing is compared with fixed strings, reading with exact values, and the largest and smallest
 * doubles make the round trip. Comma-decimal locales are set around the first two tests, because
 * the wire form must keep its point whatever the process locale says.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "soap/errors.h"
#include "soap/xs_number.h"
#include "tests/support/scoped_env.h"

namespace {

TEST(NumberText, DoublesAsTheServiceExpectsThem)
{
    // Text carries 15 significant digits, so 0.1 + 0.2, really 0.30000000000000004, becomes 0.3.
    // Plain notation runs from 0.0001 up to below 1e15; outside that an exponent is written
    // without a plus sign. Negative zero loses its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {30, "30"}, {0.99, "0.99"}, {1, "1"}, {0, "0"}, {-0.0, "0"}, {17.5, "17.5"}, {0.0001, "0.0001"},
        {0.00001, "1E-5"}, {1.5e20, "1.5E20"}, {-2.25, "-2.25"}, {12.34, "12.34"}, {0.1 + 0.2, "0.3"},
        {123456789012345.0, "123456789012345"}, {1e15, "1E15"}, {999999999999999.0, "999999999999999"},
        {1234567890123456.0, "1.23456789012346E15"}, {0.000123, "0.000123"}, {-1e-7, "-1E-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"}, {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    testsupport::ScopedLocale comma("pt_BR.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(soap::FloatToXS(c.value), c.text) << c.text;
}

TEST(NumberText, ReadsDecimalTextWhateverTheLocale)
{
    testsupport::ScopedLocale comma("de_DE.UTF-8");
    EXPECT_EQ(soap::XSToFloat("0.99"), 0.99);
    EXPECT_EQ(soap::XSToFloat("30"), 30.0);
    EXPECT_EQ(soap::XSToFloat("-1.5E20"), -1.5e20);
    EXPECT_EQ(soap::XSToFloat("1e-5"), 1e-5);
    // Whitespace around the number is dropped, though inside it, as in "1 2" below, it is refused.
    EXPECT_EQ(soap::XSToFloat(" 12.34\n"), 12.34);
    EXPECT_EQ(soap::XSToFloat("+7."), 7.0);
    EXPECT_TRUE(std::isnan(soap::XSToFloat("nan")));
    EXPECT_EQ(soap::XSToFloat("inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(soap::XSToFloat("-INF"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(soap::XSToInt("-42"), -42);
    EXPECT_EQ(soap::XSToInt("2147483647"), 2147483647);
}

// Rounded to 15 digits, the largest doubles passed the largest double and
// could not be read back.
TEST(NumberText, EveryFiniteDoubleWrittenReadsBack)
{
    constexpr double kMax = std::numeric_limits<double>::max();
    // At 15 digits the maximum would become 1.79769313486232E308, which is out of range, so it and
    // its neighbour carry 17. The fourth value rounds down and keeps 15.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {kMax, "1.7976931348623157E308"},
        {-kMax, "-1.7976931348623157E308"},
        {std::nextafter(kMax, 0.0), "1.7976931348623155E308"},
        {1.797693134862315e308, "1.79769313486231E308"},
        {1e308, "1E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::min(), "2.2250738585072E-308"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(soap::FloatToXS(c.value), c.text);
        char expected[32], read[32];
        // One digit before the point and 14 after make 15 significant digits, the precision the
        // text promises; the exact double need not come back.
        std::snprintf(expected, sizeof expected, "%.14e", c.value);
        std::snprintf(read, sizeof read, "%.14e", soap::XSToFloat(soap::FloatToXS(c.value)));
        EXPECT_STREQ(read, expected) << c.text;
    }
}

TEST(NumberText, RefusesTextThatIsNoNumber)
{
    for (const char* text : {"", " ", "abc", "0,99", "1.2.3", "0x10", "1e", "e5", ".", "infinity", "1 2"}) {
        try {
            soap::XSToFloat(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const soap::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid floating point value");
        }
    }
    // 2147483648 is one more than a 32-bit int holds.
    for (const char* text : {"", "1.5", "2147483648", "abc", "12a"}) {
        try {
            soap::XSToInt(text);
            ADD_FAILURE() << "accepted: '" << text << "'";
        } catch (const soap::ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + text + "' is not a valid integer value");
        }
    }
}

} // namespace
