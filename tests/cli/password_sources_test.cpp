// Passwords from the environment: taken out of it, so that the station tool
// never inherits them, and used only where the settings file has none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli/password_sources.h"

namespace {

using quintaro::cli::EnvironmentPasswords;

// Names used by this test alone. Setting and removing variables changes the whole process, and
// with these the real QUINTARO_SENHA_FARMACIA and QUINTARO_SENHA_VENDEDOR stay as they were.
constexpr char kPharmacy[] = "QUINTARO_TEST_SENHA_FARMACIA";
constexpr char kSeller[] = "QUINTARO_TEST_SENHA_VENDEDOR";

TEST(EnvironmentPasswords, AreTakenOutOfTheEnvironment)
{
    const struct {
        const char* name;
        const char* pharmacy;  // nullptr: unset
        const char* seller;
        std::optional<std::string> expectedPharmacy, expectedSeller;
    } cases[] = {
        {"both", "Farm&cia 'x'", "vendedor", "Farm&cia 'x'", "vendedor"},
        {"one", nullptr, "vendedor", std::nullopt, "vendedor"},
        {"an empty one counts as none", "", "uma senha bem mais longa do que dezesseis letras", std::nullopt,
         "uma senha bem mais longa do que dezesseis letras"},
        {"none", nullptr, nullptr, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : {std::pair{kPharmacy, c.pharmacy}, std::pair{kSeller, c.seller}}) {
            // Each row sets or unsets both variables, so none depends on what the row before it
            // left behind.
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
        // Construction alone must read and remove the variables; no other call is made before the
        // checks.
        const EnvironmentPasswords taken(kPharmacy, kSeller);
        EXPECT_EQ(taken.pharmacy, c.expectedPharmacy);
        EXPECT_EQ(taken.seller, c.expectedSeller);
        // getenv gives nullptr only for a variable that is not set, so one that was set to an
        // empty string must have been removed too.
        EXPECT_EQ(std::getenv(kPharmacy), nullptr);
        EXPECT_EQ(std::getenv(kSeller), nullptr);
    }
}

TEST(EnvironmentPasswords, FillOnlyWhatTheSettingsFileLeftEmpty)
{
    ::setenv(kPharmacy, "do ambiente F", 1);
    ::setenv(kSeller, "do ambiente V", 1);
    EnvironmentPasswords environment(kPharmacy, kSeller);
    // The pharmacy's password is already filled and the seller's is empty, so only the second may
    // come from the environment.
    quintaro::Credentials fields{"12.345.678/0001-95", "farmacia", "do arquivo F", "123.456.789-01", ""};
    const quintaro::cli::Interrupts interrupts;
    // Neither needs the terminal: no prompt is shown.
    quintaro::cli::CompletePasswords(fields, environment, interrupts);
    EXPECT_EQ(fields.pharmacyPassword, "do arquivo F");
    EXPECT_EQ(fields.sellerPassword, "do ambiente V");
}

} // namespace
