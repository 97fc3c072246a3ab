#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "core/text/edit_mask.h"

namespace {

using quintaro::EditMask;

const char* const kCpfMask = "000\\.000\\.000\\-00;1;_";
const char* const kCnpjMask = "00\\.000\\.000\\/0000\\-00;1;_";

TEST(EditMask, UntouchedFieldsHoldTheirLiteralsAndSpaces)
{
    const EditMask cpf(kCpfMask);
    EXPECT_EQ(cpf.Length(), 14u);
    EXPECT_EQ(cpf.Text(), "   .   .   -  ");
    EXPECT_EQ(cpf.DisplayText(), "___.___.___-__");
    EXPECT_TRUE(cpf.IsBlank());
    EXPECT_FALSE(cpf.RefusesExit());

    const EditMask cnpj(kCnpjMask);
    EXPECT_EQ(cnpj.Length(), 18u);
    EXPECT_EQ(cnpj.Text(), "  .   .   /    -  ");
    EXPECT_EQ(cnpj.DisplayText(), "__.___.___/____-__");
}

TEST(EditMask, RefusesMasksItCannotHonour)
{
    for (const char* mask : {"LLL;1;_", "000.000;1;_", "000\\-00;0;_", "00\\", "00\\\xC3\xA9;1;_", "0000\\ ;1;_",
                             "00\\500;1;_"})
        EXPECT_THROW(EditMask{mask}, std::invalid_argument) << mask;
}

// Keys typed from the start of an untouched field; '<' is a backspace.
TEST(EditMask, TypingFillsDigitPositionsOnly)
{
    const struct {
        const char* mask;
        const char* keys;
        const char* text;
    } cases[] = {
        {kCpfMask, "12345678901", "123.456.789-01"},
        {kCpfMask, "123.456.789-01", "123.456.789-01"},   // typed literals are skipped
        {kCpfMask, "12a3b4", "123.4  .   -  "},
        {kCpfMask, "123456789012345", "123.456.789-01"},   // nothing past the end
        {kCpfMask, "1234<", "123.   .   -  "},              // the backspace steps back over the literal
        {kCpfMask, "1234<<<<<<", "   .   .   -  "},
        {kCnpjMask, "12345678000195", "12.345.678/0001-95"},
        {kCnpjMask, "123", "12.3  .   /    -  "},
    };
    for (const auto& c : cases) {
        EditMask mask(c.mask);
        std::size_t caret = 0;
        for (const char* k = c.keys; *k; ++k) {
            if (*k == '<') caret = mask.Backspace(caret);
            else if (std::optional<std::size_t> next = mask.Type(caret, *k)) caret = *next;
        }
        EXPECT_EQ(mask.Text(), c.text) << c.keys;
    }
}

TEST(EditMask, TypingLeavesTheCaretPastAFollowingLiteral)
{
    EditMask mask(kCpfMask);
    EXPECT_EQ(mask.Type(0, '1'), 1u);
    EXPECT_EQ(mask.Type(2, '3'), 4u);   // position 3 is the '.'
    EXPECT_EQ(mask.Type(3, '4'), 5u);   // typed on the literal: lands behind it
    EXPECT_EQ(mask.Type(13, '9'), 14u);
    EXPECT_EQ(mask.Type(14, '9'), std::nullopt);
    EXPECT_EQ(mask.Type(0, 'x'), std::nullopt);
    EXPECT_EQ(mask.Text(), "1 3.4  .   - 9");
}

TEST(EditMask, EraseAndDeleteClearDigitsButKeepLiterals)
{
    EditMask mask(kCpfMask);
    mask.SetText("123.456.789-01");
    EXPECT_EQ(mask.Erase(2, 9), 2u);
    EXPECT_EQ(mask.Text(), "12 .   . 89-01");
    EXPECT_EQ(mask.Delete(11), 11u);   // the '-': clears the digit after it
    EXPECT_EQ(mask.Text(), "12 .   . 89- 1");
    EXPECT_EQ(mask.Backspace(0), 0u);  // nothing before the start
    EXPECT_EQ(mask.Text(), "12 .   . 89- 1");
}

// Setting the text: each segment up to its literal goes to that segment's
// positions; what does not fit, or is no digit, leaves positions untyped.
TEST(EditMask, SetTextAlignsOnTheLiterals)
{
    const struct {
        const char* mask;
        const char* given;
        const char* text;
    } cases[] = {
        {kCpfMask, "123.456.789-01", "123.456.789-01"},
        {kCpfMask, "", "   .   .   -  "},
        {kCpfMask, "   .   .   -  ", "   .   .   -  "},
        {kCpfMask, "1.2.3-4", "1  .2  .3  -4 "},
        {kCpfMask, "12345.6.7-8", "123.6  .7  -8 "},       // a segment too long is cut
        {kCpfMask, "12345678901", "123.456.789-01"},        // no literals: each segment takes its share
        {kCpfMask, "123456", "123.456.   -  "},
        {kCpfMask, "1a3.4b6.7 9-0x", "1 3.4 6.7 9-0 "},    // non-digits stay untyped
        {kCpfMask, "\xC3\xA9" "23.456.789-01", " 23.456.789-01"}, // one character, not two
        {kCpfMask, "\xEF\xBC\x91" "23.456.789-01", " 23.456.789-01"}, // a full-width digit is no digit
        {kCpfMask, "123.456.789-0123", "123.456.789-01"},
        // A segment's characters fill it from its start, so a first segment
        // that lost its leading blanks comes back left-aligned.
        {kCpfMask, "3.456.789-01", "3  .456.789-01"},
        {kCnpjMask, "12.345.678/0001-95", "12.345.678/0001-95"},
        {kCnpjMask, "12.345.678-95", "12.345.678/    -95"},  // a missing '/' costs its segment nothing
    };
    for (const auto& c : cases) {
        EditMask mask(c.mask);
        mask.SetText(c.given);
        EXPECT_EQ(mask.Text(), c.text) << c.given;
        EXPECT_FALSE(mask.Modified()) << c.given;
    }
}

// What the settings file gives back: its values lose the spaces at either
// end, and the field must read as it did when saved. A field can only be
// left complete or blank, so a saved text is one of those or one loaded.
TEST(EditMask, TextsLoadedWithoutTheirOuterSpacesComeBackWhole)
{
    const struct {
        const char* mask;
        const char* saved;
    } cases[] = {
        {kCpfMask, "   .   .   -  "},
        {kCpfMask, "123.456.789-01"},
        {kCpfMask, "123.456.789-0 "},
        {kCpfMask, "1 3. 5 .  9- 1"},
        {kCnpjMask, "  .   .   /    -  "},
        {kCnpjMask, "12.345.678/0001-95"},
        {kCnpjMask, "12.3  .   /    -  "},
        {kCnpjMask, "12.345. 78/0 01- 5"},
    };
    for (const auto& c : cases) {
        std::string loaded = c.saved;
        loaded.erase(0, loaded.find_first_not_of(' '));
        loaded.erase(loaded.find_last_not_of(' ') + 1);
        EditMask mask(c.mask);
        mask.SetText(loaded);
        EXPECT_EQ(mask.Text(), c.saved) << '"' << loaded << '"';
    }
}

TEST(EditMask, OnlyAnEditedIncompleteFieldRefusesExit)
{
    EditMask mask(kCpfMask);

    mask.SetText("123.456.7");   // set, not typed: may be left as it is
    EXPECT_EQ(mask.FirstMissing(), 9u);
    EXPECT_FALSE(mask.RefusesExit());

    mask.BeginEdit();
    mask.Type(9, '8');
    EXPECT_TRUE(mask.Modified());
    EXPECT_EQ(mask.RefusesExit(), 10u);

    mask.Type(10, '9');
    mask.Type(12, '0');
    EXPECT_EQ(mask.RefusesExit(), 13u);
    mask.Type(13, '1');
    EXPECT_FALSE(mask.RefusesExit());   // complete

    mask.Erase(0, 14);                   // emptied again: as good as untouched
    EXPECT_TRUE(mask.Modified());
    EXPECT_TRUE(mask.IsBlank());
    EXPECT_FALSE(mask.RefusesExit());

    mask.Type(0, '5');
    EXPECT_EQ(mask.RefusesExit(), 1u);
}

TEST(EditMask, TypingTheSameDigitAgainIsNoEdit)
{
    EditMask mask(kCpfMask);
    mask.SetText("1");
    mask.Type(0, '1');
    mask.Backspace(5);   // an untyped position
    EXPECT_FALSE(mask.Modified());
}

TEST(EditMask, AbandonReturnsToTheTextFromBeforeEditing)
{
    EditMask mask(kCpfMask);
    mask.SetText("123.456.789-01");
    mask.Erase(0, 14);
    mask.Type(0, '9');
    EXPECT_TRUE(mask.Abandon());
    EXPECT_EQ(mask.Text(), "123.456.789-01");
    EXPECT_FALSE(mask.Modified());
    EXPECT_FALSE(mask.Abandon());   // nothing left to abandon

    // Entering the field again makes its text then the one to return to.
    mask.Backspace(14);
    mask.BeginEdit();
    mask.Type(13, '7');
    EXPECT_TRUE(mask.Abandon());
    EXPECT_EQ(mask.Text(), "123.456.789-0 ");
}

} // namespace
