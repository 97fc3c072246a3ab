/*
 * Checks how an exception becomes the text of an error box: WithFullStop decides from the last
 * character whether a message gets a full stop, and ErrorBoxText goes through nested exceptions to
 * the innermost one with a message, then ends it by the same rule. The nested cases compare whole
 * texts, so they check both steps together.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/report/error_text.h"

namespace {

using quintaro::ErrorBoxText;
using quintaro::WithFullStop;

TEST(ErrorBoxText, FullStopOnlyAfterACharacterAboveIt)
{
    // The order is that of the character codes: ')' (0x29) and '-' (0x2D) get no stop, '/' (0x2F)
    // does. The accent's last byte, 0xA9, has to count as above '.', not as a negative char.
    const struct {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Unable to write to /x/Quintaro.ini", "Unable to write to /x/Quintaro.ini."},
        {"Invalid input value.  Use escape key to abandon changes",
         "Invalid input value.  Use escape key to abandon changes."},
        {"", ""},
        {"Already stopped.", "Already stopped."},
        {"Ends in a hyphen -", "Ends in a hyphen -"},     // '-' comes before '.'
        {"Ends in a space ", "Ends in a space "},
        {"Ends in a slash /", "Ends in a slash /."},      // '/' comes after '.'
        {"Error 404", "Error 404."},
        {"Ends in a bracket)", "Ends in a bracket)"},
        {"Conexão não", "Conexão não."},
        {"Ends in an accent \xC3\xA9", "Ends in an accent \xC3\xA9."},
        {"Ends in an ellipsis \xE2\x80\xA6", "Ends in an ellipsis \xE2\x80\xA6."},
    };
    for (const auto& c : cases) EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

TEST(ErrorBoxText, ShowsTheInnermostOfNestedErrors)
{
    try {
        try {
            try {
                throw std::runtime_error("Server Certificate not accepted");
            } catch (...) {
                std::throw_with_nested(std::runtime_error("Error sending data"));
            }
        } catch (...) {
            std::throw_with_nested(std::logic_error("Phase failed"));
        }
    } catch (...) {
        EXPECT_EQ(ErrorBoxText(std::current_exception()), "Server Certificate not accepted.");
    }
}

// The inner int is no std::exception and has no message, so the search ends at the last error that
// has one.
TEST(ErrorBoxText, InnerErrorOfAnotherKindLeavesTheOuterMessage)
{
    try {
        try {
            throw 42;
        } catch (...) {
            std::throw_with_nested(std::runtime_error("Outer"));
        }
    } catch (...) {
        EXPECT_EQ(ErrorBoxText(std::current_exception()), "Outer.");
    }
    // With no message anywhere, a fixed text is shown, already with its full stop.
    EXPECT_EQ(ErrorBoxText(std::make_exception_ptr(7)), "Unknown error.");
}

} // namespace
