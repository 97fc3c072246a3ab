#include "app/core/settings_file.h"

#include "app/core/program_path.h"
#include "app/core/password_protection.h"
#include "app/core/wipe.h"

namespace quintaro {
namespace {

constexpr std::string_view kSection = "DadosSolicitacao";

} // namespace

SavedFields::~SavedFields()
{
    Wipe(senhaFarmacia);
    Wipe(senhaVendedor);
}

std::string SettingsPath() { return ProgramFolder() + "Quintaro.ini"; }

SavedFields LoadSavedFields(const std::string& path)
{
    const IniFile ini(path);
    const std::optional<SecretKey> key = ReadPasswordKey();
    // The stored text is the password itself in a file from before
    // protection; it goes once read.
    const auto readPassword = [&ini, &key](std::string_view name) {
        std::string stored = ini.ReadString(kSection, name);
        std::string password = UnprotectPassword(key, stored);
        Wipe(stored);
        return password;
    };
    // Braces read the keys in order and build each password in its field.
    SavedFields fields{
        .cnpj = ini.ReadString(kSection, "CNPJ"),
        .loginFarmacia = ini.ReadString(kSection, "LoginFarmacia"),
        .senhaFarmacia = readPassword("SenhaFarmacia"),
        .loginVendedor = ini.ReadString(kSection, "LoginVendedor"),
        .senhaVendedor = readPassword("SenhaVendedor"),
    };
    return fields;
}

void SaveFields(const std::string& path, const SavedFields& fields)
{
    // Both passwords are protected before the first write, so a key that
    // cannot be used stops the save with the file as it was. An empty
    // password needs no key: it is stored empty and loads empty.
    std::optional<SecretKey> key;
    const auto protect = [&key](const std::string& password) -> std::string {
        if (password.empty()) return {};
        if (!key) key = ReadOrMakePasswordKey();
        return ProtectPassword(*key, password);
    };
    const std::string senhaFarmacia = protect(fields.senhaFarmacia);
    const std::string senhaVendedor = protect(fields.senhaVendedor);

    IniFile ini(path);
    ini.WriteString(kSection, "CNPJ", fields.cnpj);
    ini.WriteString(kSection, "LoginFarmacia", fields.loginFarmacia);
    ini.WriteString(kSection, "SenhaFarmacia", senhaFarmacia);
    ini.WriteString(kSection, "LoginVendedor", fields.loginVendedor);
    ini.WriteString(kSection, "SenhaVendedor", senhaVendedor);
}

} // namespace quintaro
