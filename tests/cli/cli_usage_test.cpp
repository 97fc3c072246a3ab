// An unusable command line, or a run that lacks a field or a password with
// no terminal to ask for it: exit status 64, one line naming what is wrong,
// nothing sent, nothing written, nothing started. And --help, --version.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"

namespace {

using namespace clitest;
namespace fs = std::filesystem;

// The names under a folder with their bytes, to see that nothing changed.
std::vector<std::pair<std::string, std::string>> Contents(const fs::path& folder)
{
    std::vector<std::pair<std::string, std::string>> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        contents.emplace_back(entry.path().string(), entry.is_regular_file() ? ReadFile(entry.path()) : "");
    std::sort(contents.begin(), contents.end());
    return contents;
}

TEST_F(CliEndToEnd, AUsageErrorSendsNothingAndWritesNothing)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::AuthorizerServer authorizer;
    // The settings file holds the login and the seller's CPF; no CNPJ and no passwords.
    SaveSettings(copy, keys.path(), quintaro::Credentials{"", kLogin, "", kSellerCpf, ""});
    const auto settingsBefore = ReadFile(copy.SettingsPath());
    const auto settingsTime = fs::last_write_time(copy.SettingsPath());
    const auto programFolderBefore = Contents(copy.Folder());
    const auto keysBefore = Contents(keys.path());
    const std::string passwordHint =
        "; as senhas vêm do Quintaro.ini, de QUINTARO_SENHA_FARMACIA e QUINTARO_SENHA_VENDEDOR, ou do terminal";
    const std::string noTerminal = ", e não há terminal para pedi-la";

    const struct {
        const char* name;
        std::vector<std::string> args;  // after the address options, with --salvar, which must not write
        std::vector<std::string> environment;
        std::string message;
    } cases[] = {
        {"a password as an option", Concat(TypedFields(), {"--senha", senhaFarmacia}), PasswordEnvironment(),
         "opção desconhecida: --senha" + passwordHint},
        {"a password given with =", Concat(TypedFields(), {"--senha-vendedor=" + senhaVendedor}),
         PasswordEnvironment(), "opção desconhecida: --senha-vendedor" + passwordHint},
        {"an unknown option", Concat(TypedFields(), {"--verbose"}), PasswordEnvironment(),
         "opção desconhecida: --verbose"},
        {"a buyer out of range", Concat(TypedFields(), {"--comprador", "9"}), PasswordEnvironment(),
         "--comprador: valor inválido; aceita um número de 1 a 5: o comprador de teste, na ordem da janela"},
        {"a medicine out of range", Concat(TypedFields(), {"--medicamento=0"}), PasswordEnvironment(),
         "--medicamento: valor inválido; aceita um número de 1 a 5: o medicamento de teste, na ordem da janela"},
        {"a malformed CNPJ", Concat(TypedFields(), {"--cnpj", "12.345.678/0001"}), PasswordEnvironment(),
         "--cnpj: valor inválido; aceita o CNPJ da farmácia, como 12.345.678/0001-95 ou só os 14 dígitos"},
        {"a malformed CPF", Concat(TypedFields(), {"--cpf-vendedor", "123.456.789"}), PasswordEnvironment(),
         "--cpf-vendedor: valor inválido; aceita o CPF do vendedor, como 123.456.789-01 ou só os 11 dígitos"},
        {"an unknown TLS version", Concat(TypedFields(), {"--tls", "1.3"}), PasswordEnvironment(),
         "--tls: valor inválido; aceita uma lista separada por vírgulas de 1.0, 1.1, 1.2, ssl2 e ssl3, como 1.1,1.2, "
         "ou padrao (nenhuma caixa marcada)"},
        {"an address in the clear", Concat(TypedFields(), {"--endpoint", "http://127.0.0.1/"}), PasswordEnvironment(),
         "--endpoint: valor inválido; aceita um endereço https:// com o nome do servidor, como "
         "https://autorizador.exemplo:8443/servico"},
        {"a CA file that is not there", Concat(TypedFields(), {"--ca-file", "/nonexistent/ca.pem"}),
         PasswordEnvironment(), "--ca-file: valor inválido; aceita um arquivo de certificados PEM que exista e possa ser lido"},
        {"no CNPJ anywhere", {}, PasswordEnvironment(),
         "falta o CNPJ da farmácia: informe --cnpj (ou grave-o no Quintaro.ini com --salvar)"},
        {"no password and no terminal", TypedFields(), {},
         "falta a senha da farmácia: não está no Quintaro.ini nem em QUINTARO_SENHA_FARMACIA" + noTerminal},
        {"no seller's password and no terminal", TypedFields(), {"QUINTARO_SENHA_FARMACIA=" + senhaFarmacia},
         "falta a senha do vendedor: não está no Quintaro.ini nem em QUINTARO_SENHA_VENDEDOR" + noTerminal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliChild child(copy, keys.path(), Concat(RunAt(authorizer.Url()), Concat({"--salvar", "--json"}, c.args)),
                       c.environment);
        EXPECT_EQ(child.Wait(), 64);
        EXPECT_EQ(child.Err(), "quintaro-cli: " + c.message + "\n");
        EXPECT_EQ(child.Out(), "");
        ExpectNoPassword("standard error", child.Err());
    }
    EXPECT_EQ(authorizer.Connections(), 0);
    EXPECT_EQ(ReadFile(copy.SettingsPath()), settingsBefore);
    EXPECT_EQ(fs::last_write_time(copy.SettingsPath()), settingsTime);
    // No station tool started, no file left in the program's folder or the key's.
    EXPECT_EQ(Contents(copy.Folder()), programFolderBefore);
    EXPECT_EQ(Contents(keys.path()), keysBefore);
}

TEST_F(CliEndToEnd, HelpAndVersionOnStandardOutput)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    const struct {
        std::vector<std::string> args;
        testing::Matcher<const std::string&> out;
    } cases[] = {
        {{"--help"}, testing::AllOf(testing::StartsWith("Uso: quintaro-cli <comando> [opções]\n"),
                                    testing::HasSubstr("  run "))},
        {{"run", "--help"}, testing::AllOf(testing::StartsWith("Uso: quintaro-cli run [opções]\n"),
                                           testing::HasSubstr("Exemplos:\n"))},
        {{"autorizador", "--help"}, testing::AllOf(testing::StartsWith("Uso: quintaro-cli autorizador [opções]\n"),
                                                   testing::HasSubstr("Exemplos:\n"))},
        {{"diagnose", "--help"}, testing::AllOf(testing::StartsWith("Uso: quintaro-cli diagnose [opções]\n"),
                                                testing::HasSubstr("Exemplo:\n"))},
        {{"--version"}, testing::Eq("quintaro-cli " QUINTARO_VERSION "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        CliChild child(copy, keys.path(), c.args);
        EXPECT_EQ(child.Wait(), 0);
        EXPECT_THAT(child.Out(), c.out);
        EXPECT_EQ(child.Err(), "");
    }
}

} // namespace
