// What the end-to-end tests of quintaro-cli share: the marker passwords and
// where to look for them, the fields as an operator types them, and the
// options that point the program at a loopback authorizer.
#pragma once

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/settings_file.h"
#include "tests/core/secret_scan.h"
#include "tests/core/settings_fixtures.h"
#include "tests/cli/cli_child.h"
#include "tests/support/test_pki.h"

namespace clitest {

inline constexpr char kCnpj[] = "12.345.678/0001-95";
inline constexpr char kCnpjDigits[] = "12345678000195";
inline constexpr char kLogin[] = "farmácia01";
inline constexpr char kSellerCpf[] = "123.456.789-09";
inline constexpr char kSellerCpfDigits[] = "12345678909";

inline std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CliEndToEnd : public testing::Test {
protected:
    CliEndToEnd()
    {
        // The exchange honours proxy settings; the child gets none anyway.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    }

    std::vector<std::string> PasswordEnvironment() const
    {
        return {"QUINTARO_SENHA_FARMACIA=" + senhaFarmacia, "QUINTARO_SENHA_VENDEDOR=" + senhaVendedor};
    }
    // "run" pointed at url, trusting the test CA.
    static std::vector<std::string> RunAt(const std::string& url)
    {
        return {"run", "--endpoint", url, "--ca-file", testsupport::TestPki::Get().CaFile().string()};
    }
    static std::vector<std::string> TypedFields()
    {
        return {"--cnpj", kCnpjDigits, "--login", kLogin, "--cpf-vendedor", kSellerCpf};
    }
    // Writes the settings file as the window would, the passwords protected
    // with the key in keyFolder.
    static void SaveSettings(const PortableCopy& copy, const std::filesystem::path& keyFolder,
                             const quintaro::Credentials& fields)
    {
        const settingstest::ScopedVariable keys("XDG_CONFIG_HOME", keyFolder.c_str());
        quintaro::SaveFields(copy.SettingsPath().string(), fields);
    }

    // Neither may show anywhere the program writes, nor reach the station tool.
    void ExpectNoPassword(const std::string& where, const std::string& text) const
    {
        EXPECT_FALSE(secretscan::Holds(text, secretscan::ClearForms({senhaFarmacia, senhaVendedor})))
            << "a password in " << where << ":\n" << text;
    }

    const std::string senhaFarmacia = secretscan::Marker("SenhaFarmacia");
    const std::string senhaVendedor = secretscan::Marker("SenhaVendedor");
};

// The object of a text that must be one JSON document, such as --json's report.
inline QJsonObject OneJsonObject(const std::string& text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "not one JSON document: " << text;
    return document.object();
}

} // namespace clitest
