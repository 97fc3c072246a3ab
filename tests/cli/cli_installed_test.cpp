// An installed copy: the program in a folder it cannot write, with nothing
// beside it. Its settings go to the user's configuration folder, where the
// station tool is looked for next. The package test runs this against the
// program unpacked from the package (QUINTARO_INSTALLED_CLI); alone, it uses
// a copy of the built program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings/settings_file.h"
#include "tests/core/settings_fixtures.h"
#include "tests/cli/cli_child.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"

namespace {

namespace fs = std::filesystem;
using clitest::CliChild;
using testsupport::AuthorizerServer;
using clitest::Concat;
using clitest::kLogin;

class CliInstalledCopy : public clitest::CliEndToEnd {
protected:
    CliInstalledCopy()
    {
        if (const char* installed = std::getenv("QUINTARO_INSTALLED_CLI"); installed && *installed) {
            program_ = installed;
        } else {
            fs::create_directories(scratch_.path() / "usr" / "bin");
            program_ = scratch_.path() / "usr" / "bin" / "quintaro-cli";
            fs::copy_file(QUINTARO_CLI_PROGRAM, program_);
        }
    }

    fs::path ProgramFolder() const { return program_.parent_path(); }

    testsupport::TempDir scratch_;
    testsupport::TempDir config_;
    fs::path program_;
};

TEST_F(CliInstalledCopy, RunsWithItsFolderReadOnlyAndKeepsItsSettingsInTheUsersFolder)
{
    ASSERT_FALSE(fs::exists(ProgramFolder() / "Quintaro.ini"));
    const fs::path settingsFolder = config_.path() / "quintaro";
    fs::create_directories(settingsFolder);
    std::ofstream(settingsFolder / "gbasmsb.exe") << clitest::kStationTool;
    fs::permissions(settingsFolder / "gbasmsb.exe", fs::perms::owner_all);

    const settingstest::ScopedUnwritable readOnly(ProgramFolder());
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make the program's folder unwritable here";

    AuthorizerServer authorizer;
    authorizer.Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida", .lineStatus = "05N"});
    CliChild child(program_, config_.path(), Concat(RunAt(authorizer.Url()), Concat(TypedFields(), {"--salvar"})),
                   PasswordEnvironment());
    EXPECT_EQ(child.Wait(), 1) << child.Err();

    // The station tool was found in the settings folder and ran there.
    EXPECT_TRUE(fs::exists(settingsFolder / "tool-started-with.txt"));
    // The settings went to the user's folder, nothing beside the program.
    EXPECT_FALSE(fs::exists(ProgramFolder() / "Quintaro.ini"));
    ASSERT_TRUE(fs::exists(settingsFolder / "Quintaro.ini"));
    const settingstest::ScopedVariable keys("XDG_CONFIG_HOME", config_.path().c_str());
    const quintaro::Credentials saved = quintaro::LoadSavedFields((settingsFolder / "Quintaro.ini").string());
    EXPECT_EQ(saved.pharmacyLogin, kLogin);
    EXPECT_EQ(saved.pharmacyPassword, senhaFarmacia);
    ExpectNoPassword("the settings file", clitest::ReadFile(settingsFolder / "Quintaro.ini"));
}

} // namespace
