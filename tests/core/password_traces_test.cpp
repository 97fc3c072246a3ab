// No trace of a password in the clear: not on the disk near the settings
// file or the key, and not in memory once the fields that held it are gone.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "core/settings/settings_file.h"
#include "tests/core/settings_on_disk.h"

namespace {

using quintaro::Credentials;
using quintaro::SaveFields;
using savetest::SampleFields;
using settingstest::FilesWithClearPasswords;

class PasswordTracesTest : public testing::Test {
protected:
    // Everything a save may write to: the program's folder with any
    // temporary file, and the key's folder. (Temporary files that killed
    // saves leave are searched in the crash test.)
    std::vector<std::string> Traces() const { return FilesWithClearPasswords({dir_.path(), keys_.Config()}); }

    settingstest::ScopedKeyFolder keys_;
    testsupport::TempDir dir_;
    std::string path_ = (dir_.path() / "Quintaro.ini").string();
};

TEST_F(PasswordTracesTest, NoPasswordInTheClearAfterSavesThatWorkedOrFailed)
{
    const std::vector<std::string> none;
    // A file from before protection, with the passwords in the clear, is
    // the one case that starts with them on the disk.
    const Credentials old = SampleFields(0);
    settingstest::WriteText(path_, "[DadosSolicitacao]\nCNPJ=" + old.cnpj + "\nLoginFarmacia=" + old.pharmacyLogin +
                                       "\nSenhaFarmacia=" + old.pharmacyPassword + "\nLoginVendedor=" + old.sellerCpf +
                                       "\nSenhaVendedor=" + old.sellerPassword + "\n");
    ASSERT_NE(Traces(), none) << "the search does not see a password in the clear";
    SaveFields(path_, quintaro::LoadSavedFields(path_));
    EXPECT_EQ(Traces(), none);

    SaveFields(path_, SampleFields(1));
    EXPECT_EQ(Traces(), none);

    // The disk fills up at LoginVendedor, after SenhaFarmacia was written.
    Credentials failing = SampleFields(2);
    failing.sellerCpf = std::string(4000, '9');
    {
        settingstest::ScopedFileSizeLimit full(1000);
        EXPECT_THROW(SaveFields(path_, failing), quintaro::IniFileError);
    }
    EXPECT_NE(settingstest::ReadText(path_).find("LoginFarmacia=" + failing.pharmacyLogin + "\n"), std::string::npos);
    EXPECT_EQ(Traces(), none);
}

TEST(SavedFieldsMemory, ShortPasswordsAreWipedWhenTheFieldsGo)
{
    // Short texts live inside the string objects, so the storage of the
    // fields shows what their destructor left behind. (Longer ones are on
    // the heap, freed where a test cannot look.)
    alignas(Credentials) unsigned char storage[sizeof(Credentials)];
    const auto holds = [&storage](std::string_view text) {
        return std::string_view(reinterpret_cast<const char*>(storage), sizeof storage).find(text) != std::string_view::npos;
    };
    Credentials* fields = std::construct_at(reinterpret_cast<Credentials*>(storage),
                                            Credentials{"12.345.678/0001-95", "login", "Curta#1", "555.555.553-93", "Curta#2"});
    if (!holds("Curta#1") || !holds("Curta#2")) GTEST_SKIP() << "this library keeps no short text inside the string";
    std::destroy_at(fields);
    EXPECT_FALSE(holds("Curta#1"));
    EXPECT_FALSE(holds("Curta#2"));
}

} // namespace
