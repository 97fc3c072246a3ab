/*
 * Checks the conversion of text in the current locale's encoding to UTF-8, under a UTF-8, a
 * Latin-1 and the plain C locale. The locale is set before converting because it decides what a
 * byte means: a lone E1 is a bad byte in the first, á in the second and outside ASCII in the
 * third.
 */
#include <gtest/gtest.h>

#include "core/text/locale_charset.h"
#include "tests/support/scoped_env.h"

namespace {

using quintaro::LocaleBytesToUtf8;

// U+FFFD in UTF-8.
const char* const kReplacement = "\xEF\xBF\xBD";

TEST(LocaleBytesToUtf8, Utf8LocaleKeepsValidTextAndReplacesBadBytes)
{
    testsupport::ScopedLocale locale("C.UTF-8");
    if (!locale.available()) GTEST_SKIP() << "C.UTF-8 locale not installed";
    // One literal is split after \xFF because the c and d that follow would count as more
    // hexadecimal digits.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain DNA 123", "plain DNA 123"},
        {"a\xC3\xA1\xE2\x82\xAC\xF0\x9F\x98\x80z", "a\xC3\xA1\xE2\x82\xAC\xF0\x9F\x98\x80z"},
        {"ab\xFF" "cd", std::string("ab") + kReplacement + "cd"},
        {"\xE1 x", std::string(kReplacement) + " x"},
        // A character cut off by the end of the output.
        {"ab\xE2\x82", std::string("ab") + kReplacement},
    };
    for (const auto& c : cases) EXPECT_EQ(LocaleBytesToUtf8(c.in), c.out) << c.in;
}

TEST(LocaleBytesToUtf8, SingleByteLocaleConvertsEveryByte)
{
    testsupport::ScopedLocale locale("pt_BR.ISO-8859-1");
    if (!locale.available()) GTEST_SKIP() << "pt_BR.ISO-8859-1 locale not installed";
    EXPECT_EQ(LocaleBytesToUtf8("\xE1"), "\xC3\xA1");
    EXPECT_EQ(LocaleBytesToUtf8("A\xC7\xC3O \xFF"), "AÇÃO ÿ");
}

TEST(LocaleBytesToUtf8, AsciiLocaleReplacesHighBytesKeepingTheRest)
{
    testsupport::ScopedLocale locale("C");
    EXPECT_EQ(LocaleBytesToUtf8("DNA\xE1\xE9!"), std::string("DNA") + kReplacement + kReplacement + "!");
}

} // namespace
