/*
 * Saves and loads credentials through real files, checking both the fields that come back and the
 * exact text on disk. Most tests pass Typed() to SaveFields, read the raw text with ReadText and
 * StoredValue, then compare what LoadSavedFields returns by ExpectFields. The fixture's key folder
 * has to be in place before the first save or load, because the password key is looked up there.
 * Several tests then swap, damage or expose that key, or make the write fail, to pin down what a
 * load falls back to and what a failed save leaves behind.
 */
#include <gtest/gtest.h>

#include "core/secrets/password_key.h"
#include "core/secrets/password_protection.h"
#include "core/settings/settings_file.h"
#include "tests/core/settings_fixtures.h"

namespace {

using quintaro::IniFileError;
using quintaro::PasswordKeyError;
using quintaro::LoadSavedFields;
using quintaro::Credentials;
using quintaro::SaveFields;
using settingstest::ReadText;
using settingstest::WriteText;

// The # and the = are there on purpose: in an INI file they could be taken for a comment or a
// second separator, and the passwords must come back whole.
constexpr const char* kSenhaFarmacia = "farma#Senha1";
constexpr const char* kSenhaVendedor = "vend=Senha2";

Credentials Typed()
{
    // Filled by position: CNPJ, pharmacy login and password, seller CPF and password.
    return {"12.345.678/0001-95", "farmacia.login", kSenhaFarmacia, "555.555.553-93", kSenhaVendedor};
}

void ExpectFields(const Credentials& got, const Credentials& want)
{
    EXPECT_EQ(got.cnpj, want.cnpj);
    EXPECT_EQ(got.pharmacyLogin, want.pharmacyLogin);
    EXPECT_EQ(got.pharmacyPassword, want.pharmacyPassword);
    EXPECT_EQ(got.sellerCpf, want.sellerCpf);
    EXPECT_EQ(got.sellerPassword, want.sellerPassword);
}

// The value of one key line in the file's text.
std::string StoredValue(const std::string& text, const std::string& key)
{
    // The newline in front ties the match to the start of a line, so a key that merely ends in the
    // same letters is not taken. A key on the very first line would be missed; in these files a
    // section header or comment stands there.
    const std::size_t at = text.find("\n" + key + "=");
    if (at == std::string::npos) return "(missing)";
    // Skips the newline, the key and the equals sign: for SenhaFarmacia, 13 + 2 = 15 characters
    // past the match.
    const std::size_t start = at + key.size() + 2;
    // Without a closing newline the length becomes huge, and substr stops at the end of the text.
    return text.substr(start, text.find('\n', start) - start);
}

// Each test starts with neither a settings file nor a key: both folders are fresh, and path_ is
// just a name until something is saved.
class SettingsFileTest : public testing::Test {
protected:
    settingstest::ScopedKeyFolder keys_;
    testsupport::TempDir dir_;
    std::string path_ = (dir_.path() / "Quintaro.ini").string();
};

TEST_F(SettingsFileTest, FirstStartLoadsEmptyFieldsAndCreatesNothing)
{
    ExpectFields(LoadSavedFields(path_), {});
    EXPECT_FALSE(std::filesystem::exists(path_));
    EXPECT_FALSE(std::filesystem::exists(keys_.Config() / "quintaro"));
}

TEST_F(SettingsFileTest, SavedFieldsLoadBack)
{
    SaveFields(path_, Typed());
    ExpectFields(LoadSavedFields(path_), Typed());

    // The round trip alone would also pass if saving and loading agreed on wrong names or order,
    // so the text is checked as well.
    const std::string text = ReadText(path_);
    // One section, the keys in their order, the plain ones as typed.
    EXPECT_EQ(text.rfind("[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\nLoginFarmacia=farmacia.login\nSenhaFarmacia=", 0), 0u)
        << text;
    EXPECT_LT(text.find("\nSenhaFarmacia="), text.find("\nLoginVendedor=555.555.553-93\nSenhaVendedor="));
    // One section line and five key lines, each ended by a newline, with no blank line between.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

TEST_F(SettingsFileTest, PasswordsAreNeverInTheFileInTheClear)
{
    SaveFields(path_, Typed());
    const std::string text = ReadText(path_);
    EXPECT_EQ(text.find(kSenhaFarmacia), std::string::npos);
    EXPECT_EQ(text.find(kSenhaVendedor), std::string::npos);
    for (const char* key : {"SenhaFarmacia", "SenhaVendedor"}) {
        const std::string stored = StoredValue(text, key);
        // 56 Base64 characters carry at least 40 bytes, while the typed passwords have 12 and 11.
        // Merely encoding them would give 16 characters, which the searches above would not notice
        // but this does.
        EXPECT_GE(stored.size(), 56u) << key; // Base64 of nonce, tag and text
        EXPECT_EQ(stored.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos)
            << stored;
    }
}

TEST_F(SettingsFileTest, UntouchedMasksComeBackWithoutTheirEndSpaces)
{
    // The masked fields align such texts on their literals again.
    const Credentials masks{"  .   .   /    -  ", "", "", "   .   .   -  ", ""};
    // Spaces go from both ends and stay between the literals: the CNPJ mask loses two in front and
    // two behind, the CPF mask three and two.
    SaveFields(path_, masks);
    ExpectFields(LoadSavedFields(path_), {".   .   /    -", "", "", ".   .   -", ""});
}

TEST_F(SettingsFileTest, EmptyPasswordsAreStoredEmptyWithoutAKey)
{
    SaveFields(path_, {"12.345.678/0001-95", "login", "", "555.555.553-93", ""});
    const std::string text = ReadText(path_);
    // A newline right after the equals sign means nothing was stored, not even an encrypted empty
    // text.
    EXPECT_NE(text.find("\nSenhaFarmacia=\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSenhaVendedor=\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(keys_.KeyFile()));
    ExpectFields(LoadSavedFields(path_), {"12.345.678/0001-95", "login", "", "555.555.553-93", ""});
}

TEST_F(SettingsFileTest, PlainPasswordsFromAnOldFileLoadAndAreProtectedAtTheNextSave)
{
    const std::string old =
        "; written by hand\n"
        "[Outros]\n"
        "Chave=valor\n"
        "\n"
        "[DadosSolicitacao]\n"
        "CNPJ=12.345.678/0001-95\n"
        "LoginFarmacia=\"farmacia.login\"\n"
        "SenhaFarmacia=farma#Senha1\n"
        "LoginVendedor=555.555.553-93\n"
        "SenhaVendedor=vend=Senha2\n"
        "\n"
        "[Depois]\n"
        "Fim=1\n";
    WriteText(path_, old);
    // No key exists yet, so the plain values have to load without one.
    const Credentials loaded = LoadSavedFields(path_);
    ExpectFields(loaded, Typed());

    SaveFields(path_, loaded);
    const std::string text = ReadText(path_);
    EXPECT_EQ(text.find(kSenhaFarmacia), std::string::npos);
    EXPECT_EQ(text.find(kSenhaVendedor), std::string::npos);
    // Everything but the two passwords reads as before: other sections,
    // comments, the CNPJ and CPF with their literals. The quotes go, as
    // reading dropped them.
    std::string expected = old;
    // Changes the first match; if from is absent, replace throws and the test fails instead of
    // comparing a text left unchanged.
    auto replace = [&expected](const std::string& from, const std::string& to) {
        expected.replace(expected.find(from), from.size(), to);
    };
    // The protected values cannot be known beforehand, so they are taken from the new file; the
    // comparison below covers all the rest.
    replace("SenhaFarmacia=farma#Senha1", "SenhaFarmacia=" + StoredValue(text, "SenhaFarmacia"));
    replace("SenhaVendedor=vend=Senha2", "SenhaVendedor=" + StoredValue(text, "SenhaVendedor"));
    replace("\"farmacia.login\"", "farmacia.login");
    EXPECT_EQ(text, expected);
    ExpectFields(LoadSavedFields(path_), Typed());
}

TEST_F(SettingsFileTest, AValueFromAnotherAccountLoadsAsItsBase64Text)
{
    SaveFields(path_, Typed());
    const std::string text = ReadText(path_);

    // Points the key lookup at an empty folder while the settings file stays the same, as another
    // user would see it. Its destructor brings back the first folder.
    settingstest::ScopedKeyFolder otherAccount;
    const Credentials loaded = LoadSavedFields(path_);
    EXPECT_EQ(loaded.pharmacyPassword, StoredValue(text, "SenhaFarmacia"));
    EXPECT_EQ(loaded.sellerPassword, StoredValue(text, "SenhaVendedor"));
    EXPECT_EQ(loaded.cnpj, Typed().cnpj);
    EXPECT_FALSE(std::filesystem::exists(otherAccount.KeyFile())) << "loading made a key";
}

TEST_F(SettingsFileTest, MissingOrDamagedKeyLoadsTheStoredText)
{
    SaveFields(path_, Typed());
    const std::string text = ReadText(path_);
    // Kept so that the right key can be put back after the damage.
    const std::string key = ReadText(keys_.KeyFile());
    const std::string farmacia = StoredValue(text, "SenhaFarmacia");

    std::filesystem::remove(keys_.KeyFile());
    EXPECT_EQ(LoadSavedFields(path_).pharmacyPassword, farmacia);

    WriteText(keys_.KeyFile(), key.substr(0, 16));
    // The file was removed above, so it was made anew with default permissions. Narrowing them
    // leaves the cut length as the one thing wrong with the key.
    std::filesystem::permissions(keys_.KeyFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(LoadSavedFields(path_).pharmacyPassword, farmacia);

    // The right key, but open to other users: not used.
    WriteText(keys_.KeyFile(), key);
    std::filesystem::permissions(keys_.KeyFile(), static_cast<std::filesystem::perms>(0644));
    EXPECT_EQ(LoadSavedFields(path_).pharmacyPassword, farmacia);

    // With the mode put right the password loads again, which shows that the fallbacks above came
    // from the key alone and that those loads left the settings file intact.
    std::filesystem::permissions(keys_.KeyFile(), static_cast<std::filesystem::perms>(0600));
    EXPECT_EQ(LoadSavedFields(path_).pharmacyPassword, kSenhaFarmacia);
}

TEST_F(SettingsFileTest, KeyOpenToOtherUsersStopsTheSaveBeforeAnyWrite)
{
    // The key has to exist before its mode is widened, and the save must meet this one instead of
    // making its own.
    quintaro::ReadOrMakePasswordKey();
    std::filesystem::permissions(keys_.KeyFile(), static_cast<std::filesystem::perms>(0644));
    try {
        SaveFields(path_, Typed());
        FAIL() << "saved under a key others can read";
    } catch (const PasswordKeyError& e) {
        const std::string message = e.what();
        // The message has to name the key file, so the user can find it, but must not give away a
        // password.
        EXPECT_NE(message.find(keys_.KeyFile().string()), std::string::npos) << message;
        EXPECT_EQ(message.find(kSenhaFarmacia), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(SettingsFileTest, FolderNotWritableGivesTheWriteError)
{
    const std::string path = (dir_.path() / "missing" / "Quintaro.ini").string();
    try {
        SaveFields(path, Typed());
        FAIL() << "saved into a missing folder";
    } catch (const IniFileError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path).c_str());
    }
}

TEST_F(SettingsFileTest, ReadOnlyFolderLeavesTheOldFile)
{
    SaveFields(path_, Typed());
    const std::string old = ReadText(path_);
    // Comes after the first save, which needs the folder writable. The destructor restores the
    // folder at the end of the body, before dir_ is destroyed.
    settingstest::ScopedUnwritable readOnly(dir_.path());
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a folder read-only here";

    Credentials changed = Typed();
    changed.pharmacyLogin = "outro.login";
    try {
        SaveFields(path_, changed);
        FAIL() << "saved into a read-only folder";
    } catch (const IniFileError& e) {
        EXPECT_STREQ(e.what(), ("Unable to write to " + path_).c_str());
    }
    EXPECT_EQ(ReadText(path_), old);
}

TEST_F(SettingsFileTest, KeysWrittenBeforeAFailedWriteStayWritten)
{
    // The disk fills up at the third key: the first two are in the file, the
    // file is whole, and the rest never got there.
    Credentials fields = Typed();
    fields.pharmacyLogin = std::string(100, 'L');
    {
        // The limit holds for every file the process writes, so the block ends before the checks.
        settingstest::ScopedFileSizeLimit full(200);
        EXPECT_THROW(SaveFields(path_, fields), IniFileError);
    }
    // A save is not all or nothing across its keys: those written before the failure stay, and no
    // part of the third line shows.
    EXPECT_EQ(ReadText(path_), "[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\nLoginFarmacia=" + fields.pharmacyLogin + "\n");
    EXPECT_EQ(settingstest::EntriesIn(dir_.path()), 1u);
}

} // namespace
