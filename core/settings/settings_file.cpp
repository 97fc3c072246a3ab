#include "core/settings/settings_file.h"

#include <filesystem>

#include "core/secrets/password_protection.h"
#include "core/settings/user_config.h"
#include "core/secrets/wipe.h"

namespace quintaro {
namespace {

constexpr std::string_view kSection = "DadosSolicitacao";

// An installed copy's settings folder is the one the password key lives in;
// the first save makes it when no key has yet. A portable copy's folder is
// the program's, always there.
void MakeSettingsFolder(const std::string& path)
{
    const std::string own = QuintaroConfigFolder();
    if (own.empty() || std::filesystem::path(path).parent_path() != own) return;
    std::error_code ec;
    if (MakePrivateFolders(own) || !std::filesystem::is_directory(own, ec)) throw WriteError(path);
}

} // namespace

Credentials LoadSavedFields(const std::string& path)
{
    const IniFile ini(path);
    const std::optional<SecretKey> key = ReadPasswordKey();
    // The stored text is the password itself in a file from before
    // protection; it goes once read.
    const auto readPassword = [&ini, &key](std::string_view name) {
        std::string stored = ini.ReadString(kSection, name);
        std::string password = UnprotectPassword(key, stored);
        text::Wipe(stored);
        return password;
    };
    // Braces read the keys in order and build each password in its field.
    Credentials fields{
        .cnpj = ini.ReadString(kSection, "CNPJ"),
        .pharmacyLogin = ini.ReadString(kSection, "LoginFarmacia"),
        .pharmacyPassword = readPassword("SenhaFarmacia"),
        .sellerCpf = ini.ReadString(kSection, "LoginVendedor"),
        .sellerPassword = readPassword("SenhaVendedor"),
    };
    return fields;
}

void SaveFields(const std::string& path, const Credentials& fields)
{
    // Before the key, which would otherwise make the folder, or fail to with
    // a message about the key.
    MakeSettingsFolder(path);

    // Both passwords are protected before the first write, so a key that
    // cannot be used stops the save with the file as it was. An empty
    // password needs no key: it is stored empty and loads empty.
    std::optional<SecretKey> key;
    const auto protect = [&key](const std::string& password) -> std::string {
        if (password.empty()) return {};
        if (!key) key = ReadOrMakePasswordKey();
        return ProtectPassword(*key, password);
    };
    const std::string pharmacyProtected = protect(fields.pharmacyPassword);
    const std::string sellerProtected = protect(fields.sellerPassword);

    IniFile ini(path);
    ini.WriteString(kSection, "CNPJ", fields.cnpj);
    ini.WriteString(kSection, "LoginFarmacia", fields.pharmacyLogin);
    ini.WriteString(kSection, "SenhaFarmacia", pharmacyProtected);
    ini.WriteString(kSection, "LoginVendedor", fields.sellerCpf);
    ini.WriteString(kSection, "SenhaVendedor", sellerProtected);
}

} // namespace quintaro
