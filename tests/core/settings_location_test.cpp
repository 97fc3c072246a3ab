/*
 * Checks where the settings file lives and how its first save prepares the folder. The pure choice
 * is tested first, from plain values in a table; the fixture then asks the same question of real
 * folders, with a temporary program folder and a configuration folder that stands for the user's.
 * The last tests save to the chosen path and look at the folders made, their modes, and the error
 * when a folder cannot be made. Environment variables changed by a test are held in scoped
 * objects, so each change ends with its block.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "core/settings/program_path.h"
#include "core/settings/settings_file.h"
#include "core/settings/settings_location.h"
#include "tests/core/settings_fixtures.h"

namespace {

namespace fs = std::filesystem;
using quintaro::ChooseSettingsPath;
using quintaro::IniFileError;
using quintaro::SaveFields;
using quintaro::SettingsPathFor;
using settingstest::ModeOf;
using settingstest::ScopedKeyFolder;
using settingstest::WriteText;

TEST(SettingsLocation, ChoosesBesideTheProgramOrTheUsersConfiguration)
{
    // The file goes beside the program if the folder is writable, the file is already there, or
    // configHome is empty; otherwise under configHome. So false, false, "/tmp/xdg" gives
    // "/tmp/xdg" + "/quintaro/Quintaro.ini".
    const struct {
        bool writable;
        bool fileThere;
        const char* configHome;
        const char* chosen;
    } cases[] = {
        // A portable copy: the folder can be written, or its file is there.
        {true, false, "/home/ana/.config", "/opt/q/Quintaro.ini"},
        {true, true, "/home/ana/.config", "/opt/q/Quintaro.ini"},
        {false, true, "/home/ana/.config", "/opt/q/Quintaro.ini"},
        // An installed copy.
        {false, false, "/home/ana/.config", "/home/ana/.config/quintaro/Quintaro.ini"},
        {false, false, "/tmp/xdg", "/tmp/xdg/quintaro/Quintaro.ini"},
        // No configuration folder known: beside the program, where saving
        // then fails with the usual message.
        {false, false, "", "/opt/q/Quintaro.ini"},
        {true, false, "", "/opt/q/Quintaro.ini"},
    };
    for (const auto& c : cases) {
        const quintaro::SettingsSurroundings surroundings{"/opt/q/", c.writable, c.fileThere, c.configHome};
        EXPECT_EQ(ChooseSettingsPath(surroundings), c.chosen)
            << "writable " << c.writable << ", file there " << c.fileThere << ", config " << c.configHome;
    }
}

// Member order matters: programFolder_ is built from program_ and installed_ from config_, and
// members are initialized in the order they are declared.
class SettingsLocationOnDisk : public testing::Test {
protected:
    ScopedKeyFolder config_;
    testsupport::TempDir program_;
    // Ends in a slash because the expected paths are formed by appending the bare file name.
    std::string programFolder_ = program_.path().string() + "/";
    fs::path installed_ = config_.Config() / "quintaro" / "Quintaro.ini";
};

TEST_F(SettingsLocationOnDisk, AWritableProgramFolderKeepsTheFileBesideIt)
{
    EXPECT_EQ(SettingsPathFor(programFolder_), programFolder_ + "Quintaro.ini");
}

TEST_F(SettingsLocationOnDisk, AProgramInstalledInTheSystemsFoldersIsNoPortableCopyEvenForRoot)
{
    // Whoever runs it, and though root could write there.
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        EXPECT_TRUE(quintaro::IsSystemProgramFolder(folder)) << folder;
        // A machine may really have this file there, and an existing file wins over the user's
        // configuration, so such a folder is left out.
        if (!fs::exists(fs::path(folder) / "Quintaro.ini")) {
            EXPECT_EQ(SettingsPathFor(folder), installed_.string()) << folder;
        }
    }
    EXPECT_FALSE(quintaro::IsSystemProgramFolder(programFolder_));
    EXPECT_FALSE(quintaro::IsSystemProgramFolder("/media/usb/quintaro/"));
}

TEST_F(SettingsLocationOnDisk, AProgramFolderNobodyCanWriteUsesTheUsersConfiguration)
{
    // No permission bits involved: the folder is not there at all.
    EXPECT_EQ(SettingsPathFor((program_.path() / "gone").string() + "/"), installed_.string());
}

TEST_F(SettingsLocationOnDisk, XdgConfigHomeOrHomeDecideTheUsersFolder)
{
    // A missing folder is neither writable nor holds the file, which leaves the environment alone
    // to decide the path.
    const std::string gone = (program_.path() / "gone").string() + "/";
    {
        // A relative XDG_CONFIG_HOME is passed over in favour of .config under HOME.
        settingstest::ScopedVariable relative("XDG_CONFIG_HOME", "relative/config");
        settingstest::ScopedVariable home("HOME", "/home/ana");
        EXPECT_EQ(SettingsPathFor(gone), "/home/ana/.config/quintaro/Quintaro.ini");
    }
    {
        settingstest::ScopedVariable unset("XDG_CONFIG_HOME", nullptr);
        settingstest::ScopedVariable home("HOME", "/home/bia");
        EXPECT_EQ(SettingsPathFor(gone), "/home/bia/.config/quintaro/Quintaro.ini");
    }
}

TEST_F(SettingsLocationOnDisk, AReadOnlyProgramFolderUsesItsOwnFileWhenThere)
{
    settingstest::ScopedUnwritable readOnly(program_.path());
    // Where the folder stays writable, as it does for root whatever its mode bits, the path would
    // be beside the program and the expectation below would fail.
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_EQ(SettingsPathFor(programFolder_), installed_.string());
}

TEST_F(SettingsLocationOnDisk, AReadOnlyProgramFolderWithItsFileIsAPortableCopy)
{
    // Written before the folder turns read-only, since no file could be created in it afterwards.
    WriteText(program_.path() / "Quintaro.ini", "[DadosSolicitacao]\nCNPJ=1\n");
    settingstest::ScopedUnwritable readOnly(program_.path());
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a folder read-only here";
    EXPECT_EQ(SettingsPathFor(programFolder_), programFolder_ + "Quintaro.ini");
}

TEST_F(SettingsLocationOnDisk, TheRunningProgramsFolderIsWritableHere)
{
    // The test program sits in its build folder, as a portable copy does.
    EXPECT_EQ(quintaro::SettingsPath(), quintaro::ProgramFolder() + "Quintaro.ini");
    EXPECT_EQ(quintaro::SettingsFolder(), quintaro::ProgramFolder());
}

TEST_F(SettingsLocationOnDisk, TheFirstSaveMakesThePrivateSettingsFolder)
{
    for (const bool withPasswords : {false, true}) {
        // Makes each round a first save; otherwise the second would find the folder left by the
        // first and its mode would prove nothing new.
        fs::remove_all(config_.Config() / "quintaro");
        const quintaro::Credentials fields{"12.345.678/0001-95", "login", withPasswords ? "senha1" : "",
                                           "555.555.553-93", withPasswords ? "senha2" : ""};
        SaveFields(installed_.string(), fields);
        EXPECT_EQ(ModeOf(installed_.parent_path()), 0700u) << withPasswords;
        // Reads the file back: "senha2" must survive the round trip, and an empty password must
        // stay empty.
        EXPECT_EQ(quintaro::LoadSavedFields(installed_.string()).sellerPassword, fields.sellerPassword);
    }
}

TEST_F(SettingsLocationOnDisk, TheFirstSaveMakesMissingParentsToo)
{
    const fs::path deeper = config_.Config() / "a" / "b";
    settingstest::ScopedVariable xdg("XDG_CONFIG_HOME", deeper.c_str());
    const fs::path path = deeper / "quintaro" / "Quintaro.ini";
    SaveFields(path.string(), {"12.345.678/0001-95", "login", "", "", ""});
    EXPECT_TRUE(fs::exists(path));
    // Looks at a parent made on the way, not at the settings folder itself: it too must be open to
    // its owner only.
    EXPECT_EQ(ModeOf(deeper), 0700u);
}

TEST_F(SettingsLocationOnDisk, ASettingsFolderThatCannotBeMadeGivesTheWriteError)
{
    // A file where the settings folder should be, or where its parent should.
    const struct {
        fs::path configHome;
        fs::path inTheWay;
    } cases[] = {
        {config_.Config(), config_.Config() / "quintaro"},
        {config_.Config() / "parent", config_.Config() / "parent"},
    };
    for (const auto& c : cases) {
        settingstest::ScopedVariable xdg("XDG_CONFIG_HOME", c.configHome.c_str());
        WriteText(c.inTheWay, "not a folder");
        const std::string path = (c.configHome / "quintaro" / "Quintaro.ini").string();
        // With a password the key would be made first; the message is still
        // about the settings file.
        for (const char* password : {"", "senha"}) {
            // Only IniFileError is caught, so an exception of another type fails the test.
            try {
                SaveFields(path, {"12.345.678/0001-95", "login", password, "", ""});
                // Without this a save that wrongly succeeded would pass unnoticed.
                ADD_FAILURE() << "saved with " << c.inTheWay << " in the way";
            } catch (const IniFileError& e) {
                EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
            }
        }
        fs::remove(c.inTheWay);
    }
}

} // namespace
