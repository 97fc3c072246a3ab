// Reading quintaro-cli's command line: what each option takes, and the one
// message each unusable command line gets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/help_text.h"
#include "cli/options.h"
#include "tests/support/scoped_env.h"

namespace {

using quintaro::cli::DiagnoseOptions;
using quintaro::cli::UsageError;
using quintaro::cli::HelpRequest;
using quintaro::cli::Invocation;
using quintaro::cli::ParseCommandLine;
using quintaro::cli::RunOptions;
using quintaro::cli::StandInCommandOptions;
using quintaro::cli::VersionRequest;

// These texts are compared whole with what ParseCommandLine throws, so rewording one in the
// parser, even by an accent, breaks every row here that uses it.
const std::string kCnpjAccepts = "o CNPJ da farmácia, como 12.345.678/0001-95 ou só os 14 dígitos";
const std::string kCpfAccepts = "o CPF do vendedor, como 123.456.789-01 ou só os 11 dígitos";
const std::string kBuyerAccepts = "um número de 1 a 5: o comprador de teste, na ordem da janela";
const std::string kMedicineAccepts = "um número de 1 a 5: o medicamento de teste, na ordem da janela";
// This list is for run. The autorizador command has its own, with 1.3 and without ssl2, ssl3 and
// padrao, spelled out in its test below.
const std::string kTlsAccepts =
    "uma lista separada por vírgulas de 1.0, 1.1, 1.2, ssl2 e ssl3, como 1.1,1.2, ou padrao (nenhuma caixa marcada)";
const std::string kEndpointAccepts =
    "um endereço https:// com o nome do servidor, como https://autorizador.exemplo:8443/servico";
const std::string kCaFileAccepts = "um arquivo de certificados PEM que exista e possa ser lido";
// Follows the "opção desconhecida" message when the unknown option is --senha or begins with it,
// as --senha-farmacia does. An unknown --password gets no such hint.
const std::string kPasswordHint =
    "; as senhas vêm do Quintaro.ini, de QUINTARO_SENHA_FARMACIA e QUINTARO_SENHA_VENDEDOR, ou do terminal";
// Ends the message while no command has been recognised: an empty line, an unknown command, or an
// option ahead of the command. Errors met after a known command go without it. Where the password
// hint applies too, that one comes first.
const std::string kProgramHint = " (veja quintaro-cli --help)";
const std::string kScenarioAccepts = "um arquivo de cenário que exista e possa ser lido";
// One message serves all three forbidden partners, --producao, --endpoint and --ca-file, whichever
// of them was given and in whichever order.
const std::string kLocalDecidesTheService =
    "--autorizador-local já diz o endereço e a autoridade do serviço: não o combine com --producao, --endpoint ou "
    "--ca-file";

// For a value that was given but refused, and an empty one counts as given: "--cnpj=" lands here,
// not in NoValue. The refused value is not repeated; Invalid("--comprador", kBuyerAccepts) starts
// "--comprador: valor inválido; aceita um número de 1 a 5".
std::string Invalid(const std::string& option, const std::string& accepts)
{
    return option + ": valor inválido; aceita " + accepts;
}
// For an option with nothing to take: it ends the command line, or the next argument starts with
// "--". So both {"run", "--cnpj"} and {"run", "--cnpj", "--json"} expect this message.
std::string NoValue(const std::string& option, const std::string& accepts)
{
    return option + ": falta o valor; aceita " + accepts;
}

// GoogleTest builds a new fixture for each TEST_F, so every test has its own folder and
// certificate file, and the test that takes away the file's read permission does not disturb the
// others.
class CliOptions : public testing::Test {
protected:
    // The body runs once the members below are initialised, so both paths are ready to be used
    // here.
    CliOptions()
    {
        // The unnamed stream closes at the end of this statement, which puts the line on disk
        // before a test reads it. One PEM header line is enough: the tests below pass this file as
        // CA, certificate, key and scenario, and the command line is accepted each time.
        std::ofstream(caFile) << "-----BEGIN CERTIFICATE-----\n";
        // A path that exists but is no regular file. Options that want a file must refuse it,
        // while --trocas and --registro accept it.
        std::filesystem::create_directory(folder.path() / "pasta");
    }

    // Must stay declared above caFile: members are initialised in order of declaration, and
    // caFile's initialiser calls folder.path().
    testsupport::TempDir folder;
    const std::string caFile = (folder.path() / "ca.pem").string();
};

// What a bare "run" must yield: the struct's own member defaults, with nothing added by the
// parser.
RunOptions Defaults() { return {}; }

// Each row compares the whole RunOptions, not just the field its option sets, so an option that
// also disturbed another field would fail its row.
TEST_F(CliOptions, EachOptionTakesItsValue)
{
    // Starts from default options and applies the row's change, so a row names only the fields
    // that differ. The auto parameter lets each row pass its own lambda.
    const auto with = [](auto change) {
        RunOptions options;
        change(options);
        return options;
    };
    // Two forms of giving a value are mixed through the rows: "--cnpj=12345678000195" in one
    // argument and "--cnpj", "12.345.678/0001-95" in two. Digits are stored with the mask put in,
    // so 12345678901 becomes 123.456.789-01. Only the shape of a CPF counts: the check digits for
    // 123456789 would be 09, yet 01 is taken.
    const struct {
        const char* name;
        std::vector<std::string> args;
        RunOptions expected;
    } cases[] = {
        {"defaults as the window starts", {"run"}, Defaults()},
        {"CNPJ masked", {"run", "--cnpj", "12.345.678/0001-95"},
         with([](RunOptions& o) { o.cnpj = "12.345.678/0001-95"; })},
        {"CNPJ as digits is kept masked", {"run", "--cnpj=12345678000195"},
         with([](RunOptions& o) { o.cnpj = "12.345.678/0001-95"; })},
        {"login", {"run", "--login", "farmácia 01"}, with([](RunOptions& o) { o.pharmacyLogin = "farmácia 01"; })},
        {"the last of a repeated option counts", {"run", "--login", "a", "--login=b"},
         with([](RunOptions& o) { o.pharmacyLogin = "b"; })},
        {"seller CPF masked", {"run", "--cpf-vendedor", "123.456.789-01"},
         with([](RunOptions& o) { o.sellerCpf = "123.456.789-01"; })},
        {"seller CPF as digits is kept masked", {"run", "--cpf-vendedor", "12345678901"},
         with([](RunOptions& o) { o.sellerCpf = "123.456.789-01"; })},
        {"buyer and medicine", {"run", "--comprador", "5", "--medicamento=3"},
         with([](RunOptions& o) {
             // The numbers are kept as typed, counted from 1 as the messages say, and not turned
             // into indexes from 0.
             o.buyer = 5;
             o.medicine = 3;
         })},
        {"TLS 1.1 alone", {"run", "--tls", "1.1"}, with([](RunOptions& o) { o.tlsVersions = {tls::Version::TLS11}; })},
        {"every version the window offers, any case", {"run", "--tls", "ssl2,SSL3,1.0,1.1,1.2"},
         with([](RunOptions& o) {
             // SSL3 is typed in capitals in this row and ssl2 in small letters; both must be
             // recognised.
             o.tlsVersions = {tls::Version::SSL2, tls::Version::SSL3, tls::Version::TLS10, tls::Version::TLS11,
                              tls::Version::TLS12};
         })},
        {"no box ticked: the TLS library's defaults", {"run", "--tls", "padrao"},
         with([](RunOptions& o) { o.tlsVersions = {}; })},
        {"no box ticked, with its accent", {"run", "--tls=padrão"}, with([](RunOptions& o) { o.tlsVersions = {}; })},
        {"no box ticked, any case", {"run", "--tls", "Padrao"},
         with([](RunOptions& o) { o.tlsVersions = {}; })},
        {"flags", {"run", "--enviar-hora", "--producao", "--json", "--salvar"},
         with([](RunOptions& o) {
             // Flags stand alone and take no value; --json=sim is refused in a later test.
             o.sendTimeOfDay = true;
             o.production = true;
             o.json = true;
             o.save = true;
         })},
        {"another service address", {"run", "--endpoint", "https://127.0.0.1:8443/servico"},
         with([](RunOptions& o) { o.endpoint = "https://127.0.0.1:8443/servico"; })},
    };
    // All rows share this loop, so a new option needs only a new row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Invocation invocation = ParseCommandLine(c.args);
        // An ASSERT leaves the whole test, not just this round, so later rows are not tried. It
        // keeps the std::get below from throwing when the parser returned another kind of
        // invocation.
        ASSERT_TRUE(std::holds_alternative<RunOptions>(invocation));
        // A mismatch prints only that the comparison was false; the trace above tells which row it
        // was.
        EXPECT_TRUE(std::get<RunOptions>(invocation) == c.expected);
    }

    // Only caFile is compared here. If the result were no RunOptions, std::get would throw
    // std::bad_variant_access and the test would fail that way.
    const Invocation withCa = ParseCommandLine({"run", "--ca-file", caFile});
    EXPECT_EQ(std::get<RunOptions>(withCa).caFile, caFile);

    // --cenario is allowed because --autorizador-local stands beside it, and a login may still be
    // given. The combinations that are refused are listed in
    // EachUnusableCommandLineGetsOneMessage.
    const Invocation local = ParseCommandLine({"run", "--autorizador-local", "--cenario", caFile, "--login", "outro"});
    EXPECT_TRUE(std::get<RunOptions>(local) == with([this](RunOptions& o) {
                    o.localAuthorizer = true;
                    o.scenario = caFile;
                    o.pharmacyLogin = "outro";
                }));
}

// Works as the test for run does, on the other options struct. The first row pins the defaults;
// the later rows set only what their options change and lean on those defaults for the rest.
TEST_F(CliOptions, TheStandInTakesItsAddressCertificateAccountsAndFiles)
{
    const auto with = [](auto change) {
        StandInCommandOptions options;
        change(options);
        return options;
    };
    // This folder exists. The rows that add "/nova" name one nobody has made, and parsing must
    // accept that too.
    const std::string exchangeFolder = (folder.path() / "pasta").string();
    const struct {
        const char* name;
        std::vector<std::string> args;
        StandInCommandOptions expected;
    } cases[] = {
        {"loopback on 8443, TLS 1.2 and 1.3, in memory", {"autorizador"},
         with([](StandInCommandOptions& o) {
             // Written out instead of left to the struct, so that a change of a default address,
             // port or TLS version fails this row. In the other rows such a change would go
             // unnoticed, since both sides would move together.
             o.address = "127.0.0.1";
             o.port = 8443;
             o.tlsVersions = {tls::Version::TLS12, tls::Version::TLS13};
         })},
        {"another loopback address, a free port", {"autorizador", "--escutar", "127.0.0.2:0"},
         with([](StandInCommandOptions& o) {
             o.address = "127.0.0.2";
             o.port = 0;
         })},
        {"IPv6 loopback in brackets", {"autorizador", "--escutar=[::1]:9443"},
         with([](StandInCommandOptions& o) {
             // The brackets only part the address from the port and are dropped: "[::1]:9443"
             // becomes "::1" and 9443.
             o.address = "::1";
             o.port = 9443;
         })},
        {"localhost is 127.0.0.1", {"autorizador", "--escutar", "localhost:65535"},
         with([](StandInCommandOptions& o) { o.port = 65535; })},
        {"every address, asked for", {"autorizador", "--escutar", "0.0.0.0:8443", "--permitir-rede"},
         with([](StandInCommandOptions& o) {
             o.address = "0.0.0.0";
             o.allowNetwork = true;
         })},
        {"a network's IPv6 address, asked for", {"autorizador", "--permitir-rede", "--escutar", "[2001:db8::1]:443"},
         with([](StandInCommandOptions& o) {
             // Here the permission comes before the address, in the row above after it. Both must
             // work, so whether the address is allowed can be settled only once the whole line has
             // been read.
             o.address = "2001:db8::1";
             o.port = 443;
             o.allowNetwork = true;
         })},
        {"the old versions as the real service may take them", {"autorizador", "--tls", "1.0,1.1"},
         with([](StandInCommandOptions& o) { o.tlsVersions = {tls::Version::TLS10, tls::Version::TLS11}; })},
        {"TLS 1.3 alone", {"autorizador", "--tls", "1.3"},
         with([](StandInCommandOptions& o) { o.tlsVersions = {tls::Version::TLS13}; })},
        {"names, repeated", {"autorizador", "--nome", "autorizador.lab", "--nome=10.0.0.5"},
         with([](StandInCommandOptions& o) { o.names = {"autorizador.lab", "10.0.0.5"}; })},
        {"a certificate of one's own", {"autorizador", "--certificado", caFile, "--chave", caFile},
         with([this](StandInCommandOptions& o) {
             // One file serves for both options, so a pair that does not belong together is not
             // refused at this point.
             o.certificate = caFile;
             o.key = caFile;
         })},
        {"accounts, the CPF masked", {"autorizador", "--login", "farmácia 01", "--cpf-vendedor", "12345678909"},
         with([](StandInCommandOptions& o) {
             // The seller's CPF is masked as for run: 12345678909 is kept as 123.456.789-09.
             o.pharmacyLogin = "farmácia 01";
             o.sellerCpf = "123.456.789-09";
         })},
        {"state, scenario and exchanges", {"autorizador", "--banco", "autorizador.db", "--cenario", caFile, "--trocas", exchangeFolder},
         with([&](StandInCommandOptions& o) {
             // The test makes no such file. A database that does not exist yet is a valid value,
             // unlike a missing scenario or certificate.
             o.database = "autorizador.db";
             o.scenario = caFile;
             o.exchangeFolder = exchangeFolder;
         })},
        {"an exchange folder still to be made", {"autorizador", "--trocas", exchangeFolder + "/nova"},
         with([&](StandInCommandOptions& o) { o.exchangeFolder = exchangeFolder + "/nova"; })},
        {"the exchange folder under its former name", {"autorizador", "--registro", exchangeFolder},
         with([&](StandInCommandOptions& o) { o.exchangeFolder = exchangeFolder; })},
        {"the former name with its value after =", {"autorizador", "--registro=" + exchangeFolder + "/nova"},
         with([&](StandInCommandOptions& o) { o.exchangeFolder = exchangeFolder + "/nova"; })},
        {"caps on connections", {"autorizador", "--conexoes", "5000", "--conexoes-por-endereco=100"},
         with([](StandInCommandOptions& o) {
             // Two separate limits, one overall and one for each address. The smallest value
             // either accepts is 1.
             o.maxConnections = 5000;
             o.maxConnectionsPerAddress = 100;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Invocation invocation = ParseCommandLine(c.args);
        // Guards the std::get below, as in the test for run.
        ASSERT_TRUE(std::holds_alternative<StandInCommandOptions>(invocation));
        EXPECT_TRUE(std::get<StandInCommandOptions>(invocation) == c.expected);
    }
}

// Each row must end in a UsageError with exactly the given text. An exception of another type
// would escape the catch below and fail the test as well.
TEST_F(CliOptions, AStandInThatCannotStartAsAskedStartsNot)
{
    const std::string listenAccepts = "um endereço IP e uma porta, como 127.0.0.1:8443 ou [::1]:8443 (porta 0: uma livre)";
    // Shorter than kTlsAccepts at one end and longer at the other: ssl3 and padrao, good for run,
    // are refused here, while 1.3 is good only here.
    const std::string tlsAccepts = "uma lista separada por vírgulas de 1.0, 1.1, 1.2 e 1.3, como 1.2,1.3";
    const std::string notLoopback =
        "--escutar: o endereço não é só desta máquina (loopback); para atender a rede, acrescente --permitir-rede";
    // A folder where --banco and --cenario want a file. The --registro row does the reverse and
    // passes a file where a folder is wanted.
    const std::string folderPath = (folder.path() / "pasta").string();
    // The --escutar rows fix what counts as an address: an IPv6 one needs brackets and an IPv4 one
    // must not have them, all four parts must be there (127.1 is refused), the port may be neither
    // missing nor above 65535, and a host name other than localhost is not looked up. The
    // --registro row shows that the message names the option as typed, not its newer name
    // --trocas.
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"autorizador", "--escutar", "0.0.0.0:8443"}, notLoopback},
        {{"autorizador", "--escutar", "[::]:8443"}, notLoopback},
        {{"autorizador", "--escutar", "192.168.0.10:8443"}, notLoopback},
        {{"autorizador", "--escutar", "[::ffff:127.0.0.1]:8443"}, notLoopback},
        {{"autorizador", "--escutar", "127.0.0.1"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "127.0.0.1:"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "127.0.0.1:65536"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "127.0.0.1:-1"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "::1:8443"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "[127.0.0.1]:8443"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "autorizador.lab:8443"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--escutar", "127.1:8443"}, Invalid("--escutar", listenAccepts)},
        {{"autorizador", "--conexoes", "0"}, Invalid("--conexoes", "um número de conexões, 1 ou mais")},
        {{"autorizador", "--conexoes-por-endereco", "-1"},
         Invalid("--conexoes-por-endereco", "um número de conexões, 1 ou mais")},
        {{"autorizador", "--tls", "1.4"}, Invalid("--tls", tlsAccepts)},
        {{"autorizador", "--tls", "ssl3"}, Invalid("--tls", tlsAccepts)},
        {{"autorizador", "--tls", "padrao"}, Invalid("--tls", tlsAccepts)},
        {{"autorizador", "--tls", "1.2,"}, Invalid("--tls", tlsAccepts)},
        {{"autorizador", "--nome", ""}, Invalid("--nome", "um nome do servidor ou um endereço IP, como autorizador.teste")},
        {{"autorizador", "--nome", "a b"}, Invalid("--nome", "um nome do servidor ou um endereço IP, como autorizador.teste")},
        {{"autorizador", "--certificado", caFile}, "--certificado e --chave vão juntos: o certificado do servidor e a chave dele"},
        {{"autorizador", "--chave", caFile}, "--certificado e --chave vão juntos: o certificado do servidor e a chave dele"},
        {{"autorizador", "--certificado", caFile, "--chave", caFile, "--nome", "a"},
         "--nome vale para o certificado que o autorizador faz; com --certificado, os nomes são os do certificado dado"},
        {{"autorizador", "--certificado", "/nonexistent/cert.pem", "--chave", caFile},
         Invalid("--certificado", "um arquivo PEM com o certificado do servidor, que exista e possa ser lido")},
        {{"autorizador", "--cpf-vendedor", "123"}, Invalid("--cpf-vendedor", kCpfAccepts)},
        {{"autorizador", "--login="}, Invalid("--login", "o login da farmácia, não vazio")},
        {{"autorizador", "--banco", folderPath},
         Invalid("--banco", "o caminho de um arquivo de banco SQLite (feito se não existir)")},
        {{"autorizador", "--cenario", folderPath}, Invalid("--cenario", kScenarioAccepts)},
        {{"autorizador", "--registro", caFile}, Invalid("--registro", "uma pasta para as trocas inteiras (feita se não existir)")},
        // It takes neither the service's options nor run's.
        {{"autorizador", "--endpoint", "https://127.0.0.1/"}, "opção desconhecida: --endpoint"},
        {{"autorizador", "--json"}, "opção desconhecida: --json"},
        {{"autorizador", "--cnpj", "12.345.678/0001-95"}, "opção desconhecida: --cnpj"},
        {{"autorizador", "--senha", "segredo"}, "opção desconhecida: --senha" + kPasswordHint},
        {{"autorizador", "8443"}, "argumento inesperado na posição 2: autorizador só aceita opções, que começam com --"},
    };
    for (const auto& c : cases) {
        // These rows have no name, so the arguments themselves identify the one that failed.
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            ParseCommandLine(c.args);
            // Reached only if the call above returned. Without this line a command line that is
            // wrongly accepted would pass unnoticed.
            ADD_FAILURE() << "read without complaint";
        } catch (const UsageError& e) {
            // One side is a const char* and the other a std::string, so the texts are compared,
            // not the pointers.
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

// diagnose shares --producao, --json, --endpoint and --ca-file with run but fills its own struct.
// That it refuses run's other options is checked in EachUnusableCommandLineGetsOneMessage.
TEST_F(CliOptions, DiagnoseTakesTheServiceOptions)
{
    // Same pattern as the helper named with in the tests above, for DiagnoseOptions.
    const auto diagnose = [](auto change) {
        DiagnoseOptions options;
        change(options);
        return options;
    };
    const struct {
        const char* name;
        std::vector<std::string> args;
        DiagnoseOptions expected;
    } cases[] = {
        {"homologation, in words", {"diagnose"}, DiagnoseOptions{}},
        {"production, as JSON", {"diagnose", "--producao", "--json"},
         diagnose([](DiagnoseOptions& o) {
             o.production = true;
             o.json = true;
         })},
        {"another address and its CA", {"diagnose", "--endpoint=https://127.0.0.1:8443/servico", "--ca-file", caFile},
         diagnose([this](DiagnoseOptions& o) {
             // The address is kept as typed, with its port and path.
             o.endpoint = "https://127.0.0.1:8443/servico";
             o.caFile = caFile;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Invocation invocation = ParseCommandLine(c.args);
        // Checks which alternative the parser chose before looking inside it; a RunOptions with
        // the same address would be wrong.
        ASSERT_TRUE(std::holds_alternative<DiagnoseOptions>(invocation));
        EXPECT_TRUE(std::get<DiagnoseOptions>(invocation) == c.expected);
    }
}

// Help must win over whatever else is wrong on the line: a bad CNPJ, an option that does not exist
// (--senha), another command's option (diagnose --cnpj), or an address that would need
// --permitir-rede. So the parser has to find --help or -h before it reports any error.
TEST_F(CliOptions, HelpAndVersion)
{
    const struct {
        std::vector<std::string> args;
        // Holding the variant itself lets one table mix help, version and report requests.
        // HelpRequest carries the command it was asked for, and a bare --help leaves it at its
        // default.
        Invocation expected;
    } cases[] = {
        {{"--help"}, HelpRequest{}},
        {{"-h"}, HelpRequest{}},
        {{"--version"}, VersionRequest{}},
        {{"run", "--help"}, HelpRequest{"run"}},
        {{"run", "--cnpj", "1", "-h"}, HelpRequest{"run"}},  // help wins over a bad value
        {{"run", "--senha", "--help"}, HelpRequest{"run"}},
        {{"diagnose", "--help"}, HelpRequest{"diagnose"}},
        {{"diagnose", "--cnpj", "-h"}, HelpRequest{"diagnose"}},
        {{"autorizador", "--escutar", "0.0.0.0:1", "--help"}, HelpRequest{"autorizador"}},
        {{"relatorio", "--help"}, HelpRequest{"relatorio"}},
        // relatorio: the record given, or none for the newest.
        {{"relatorio"}, quintaro::cli::SupportReportOptions{}},
        {{"relatorio", "--registro", "r.txt"}, quintaro::cli::SupportReportOptions{"r.txt"}},
        {{"relatorio", "--registro=r.txt"}, quintaro::cli::SupportReportOptions{"r.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // Variants are equal only if they hold the same alternative with equal values, so a
        // request of the wrong kind fails too. A UsageError is not caught here and would fail the
        // test.
        EXPECT_TRUE(ParseCommandLine(c.args) == c.expected);
    }
}

TEST_F(CliOptions, EachUnusableCommandLineGetsOneMessage)
{
    // Used where a readable file is wanted, to show that existing is not enough.
    const std::string folderPath = (folder.path() / "pasta").string();
    // An argument starting with "--" is never taken as the value of the option before it, but one
    // with a single dash is: "--cnpj --json" lacks a value, while "--comprador -1" has a bad one.
    // The mask is all or nothing, so 12345678/0001-95 is refused, as are 13 or 15 digits in place
    // of 14. Numbers must match completely: "1 " with a trailing space and "2.0" both fail.
    const struct {
        // Positions in the messages count from 1 and include the command: in "run --json extra",
        // run is 1, --json is 2 and extra is 3. A short option such as -v is reported as an
        // unexpected argument, not as an unknown option.
        std::vector<std::string> args;
        // Rules between options hold in either order; --producao with --endpoint is tried both
        // ways round, once under run and once under diagnose. Adding --autorizador-local makes
        // --cenario valid, but rules out --salvar and the options that choose the service.
        std::string message;
    } cases[] = {
        {{}, "falta o comando: run, diagnose, estornar, autorizador, relatorio" + kProgramHint},
        {{"rodar"}, "comando desconhecido; os comandos são: run, diagnose, estornar, autorizador, relatorio" +
                        kProgramHint},
        {{"relatorio", "--autorizacao", "1"}, "opção desconhecida: --autorizacao"},
        {{"relatorio", "--registro"}, "--registro: falta o valor; aceita o registro de um teste (o arquivo de registro)"},
        {{"--json", "run"}, "opção desconhecida: --json" + kProgramHint},
        // Passwords are no options, whatever they are called.
        {{"run", "--senha", "x"}, "opção desconhecida: --senha" + kPasswordHint},
        {{"run", "--senha-farmacia=segredo"}, "opção desconhecida: --senha-farmacia" + kPasswordHint},
        {{"run", "--senha-vendedor", "segredo"}, "opção desconhecida: --senha-vendedor" + kPasswordHint},
        {{"--senha=segredo"}, "opção desconhecida: --senha" + kPasswordHint + kProgramHint},
        {{"run", "--password", "x"}, "opção desconhecida: --password"},
        {{"run", "-v"}, "argumento inesperado na posição 2: run só aceita opções, que começam com --"},
        {{"run", "--json", "extra"}, "argumento inesperado na posição 3: run só aceita opções, que começam com --"},
        {{"run", "--json=sim"}, "--json não aceita valor"},
        {{"run", "--cnpj"}, NoValue("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "--json"}, NoValue("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj="}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "12.345.678/0001-9"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "1234567800019"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "123456780001956"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "12345678/0001-95"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "12.345.678-0001/95"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cnpj", "12.345.678/0001-9x"}, Invalid("--cnpj", kCnpjAccepts)},
        {{"run", "--cpf-vendedor", "123.456.789-0"}, Invalid("--cpf-vendedor", kCpfAccepts)},
        {{"run", "--cpf-vendedor", "123.456.78901"}, Invalid("--cpf-vendedor", kCpfAccepts)},
        {{"run", "--cpf-vendedor", "12.345.678/0001-95"}, Invalid("--cpf-vendedor", kCpfAccepts)},
        {{"run", "--login", ""}, Invalid("--login", "o login da farmácia, não vazio")},
        {{"run", "--login"}, NoValue("--login", "o login da farmácia, não vazio")},
        {{"run", "--comprador", "0"}, Invalid("--comprador", kBuyerAccepts)},
        {{"run", "--comprador", "6"}, Invalid("--comprador", kBuyerAccepts)},
        {{"run", "--comprador", "-1"}, Invalid("--comprador", kBuyerAccepts)},
        {{"run", "--comprador", "1 "}, Invalid("--comprador", kBuyerAccepts)},
        {{"run", "--comprador", "um"}, Invalid("--comprador", kBuyerAccepts)},
        {{"run", "--medicamento", "6"}, Invalid("--medicamento", kMedicineAccepts)},
        {{"run", "--medicamento", "2.0"}, Invalid("--medicamento", kMedicineAccepts)},
        {{"run", "--tls", "1.3"}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--tls", "tls1.2"}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--tls", "1.2,"}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--tls", "1.1 1.2"}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--tls", "padrao,1.2"}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--tls="}, Invalid("--tls", kTlsAccepts)},
        {{"run", "--endpoint", "http://127.0.0.1:8080/servico"}, Invalid("--endpoint", kEndpointAccepts)},
        {{"run", "--endpoint", "ftp://127.0.0.1/"}, Invalid("--endpoint", kEndpointAccepts)},
        {{"run", "--endpoint", "https://"}, Invalid("--endpoint", kEndpointAccepts)},
        {{"run", "--endpoint", "127.0.0.1:8443"}, Invalid("--endpoint", kEndpointAccepts)},
        {{"run", "--ca-file", "/nonexistent/ca.pem"}, Invalid("--ca-file", kCaFileAccepts)},
        {{"run", "--ca-file", folderPath}, Invalid("--ca-file", kCaFileAccepts)},
        {{"run", "--producao", "--endpoint", "https://127.0.0.1/"},
         "--producao não se combina com --endpoint, que já diz o endereço"},
        // diagnose takes the service options alone, read as run reads them.
        {{"diagnose", "--cnpj", "12.345.678/0001-95"}, "opção desconhecida: --cnpj"},
        {{"diagnose", "--tls", "1.2"}, "opção desconhecida: --tls"},
        {{"diagnose", "--salvar"}, "opção desconhecida: --salvar"},
        {{"diagnose", "--senha", "segredo"}, "opção desconhecida: --senha" + kPasswordHint},
        {{"diagnose", "agora"}, "argumento inesperado na posição 2: diagnose só aceita opções, que começam com --"},
        {{"diagnose", "--json=sim"}, "--json não aceita valor"},
        {{"diagnose", "--endpoint"}, NoValue("--endpoint", kEndpointAccepts)},
        {{"diagnose", "--endpoint", "http://127.0.0.1:8080/servico"}, Invalid("--endpoint", kEndpointAccepts)},
        {{"diagnose", "--ca-file", folderPath}, Invalid("--ca-file", kCaFileAccepts)},
        {{"diagnose", "--endpoint=https://127.0.0.1/", "--producao"},
         "--producao não se combina com --endpoint, que já diz o endereço"},
        // The local stand-in says where the run goes and whose fields it takes.
        {{"run", "--autorizador-local", "--endpoint", "https://127.0.0.1/"}, kLocalDecidesTheService},
        {{"run", "--autorizador-local", "--ca-file", caFile}, kLocalDecidesTheService},
        {{"run", "--producao", "--autorizador-local"}, kLocalDecidesTheService},
        {{"run", "--autorizador-local", "--salvar"},
         "--autorizador-local usa os dados da farmácia de teste: não o combine com --salvar, que os gravaria no "
         "Quintaro.ini"},
        {{"run", "--cenario", caFile}, "--cenario só vale com --autorizador-local"},
        {{"run", "--autorizador-local", "--cenario", "/nonexistent/cenario"}, Invalid("--cenario", kScenarioAccepts)},
        {{"estornar", "--autorizador-local"}, "opção desconhecida: --autorizador-local"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        try {
            // The result is dropped on purpose, since only the exception matters here.
            ParseCommandLine(c.args);
            ADD_FAILURE() << "read without complaint";
        } catch (const UsageError& e) {
            // The two checks below look redundant beside this one, but they also hold for the
            // expected texts: a row edited to echo a value or to span two lines would still fail.
            EXPECT_EQ(e.what(), c.message);
            // One line, and never a value it was given.
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
            // "segredo" is the password that several rows pass, both as "--senha segredo" and as
            // "--senha=segredo". For the joined form the message must therefore stop at the equals
            // sign when it names the unknown option.
            EXPECT_EQ(std::string(e.what()).find("segredo"), std::string::npos);
        }
    }
}

// Unlike the rows with a missing file or a folder, this file exists and is a regular one, so only
// trying its access rights can tell that it is unusable.
TEST_F(CliOptions, ACaFileThatCannotBeReadIsRefused)
{
    // Permission bits do not stop root from reading, so the option would be accepted and the test
    // would fail for no fault of the parser.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    ::chmod(caFile.c_str(), 0);
    // Mode 0 takes the right to read from the owner as well, and the test runs as the owner. Only
    // the exception type is checked; the text for this option is covered in the table above.
    EXPECT_THROW(ParseCommandLine({"run", "--ca-file", caFile}), UsageError);
}

// The loop follows the program's own lists of commands and options, so a new one is checked
// without touching this test and fails until the help names it. The fixed strings after the loop
// cover what those lists cannot tell.
TEST(CliHelp, NamesEveryCommandAndOption)
{
    // An empty command name asks for the program's general help, the page that lists the commands.
    const std::string program = quintaro::cli::HelpText("");
    for (std::string_view command : quintaro::cli::CommandNames()) {
        EXPECT_THAT(program, testing::HasSubstr(command));
        const std::string help = quintaro::cli::HelpText(command);
        const auto options = quintaro::cli::OptionNamesOf(command);
        // With no options the loop below would check nothing and still pass.
        EXPECT_FALSE(options.empty()) << command;
        // The option is looked for with two spaces before it and one after, so a longer name
        // cannot stand in for a shorter one: the line for --conexoes-por-endereco does not satisfy
        // the search for --conexoes.
        for (std::string_view option : options)
            EXPECT_THAT(help, testing::HasSubstr("  " + std::string(option) + " ")) << command << " " << option;
    }
    EXPECT_THAT(program, testing::HasSubstr("--help"));
    EXPECT_THAT(program, testing::HasSubstr("--version"));

    const std::string run = quintaro::cli::HelpText("run");
    // The environment variables and an example to start from.
    EXPECT_THAT(run, testing::HasSubstr("QUINTARO_SENHA_FARMACIA"));
    EXPECT_THAT(run, testing::HasSubstr("QUINTARO_SENHA_VENDEDOR"));
    // The two spaces after the line break make sure that an indented example follows the heading,
    // not just that the heading is there.
    EXPECT_THAT(run, testing::HasSubstr("Exemplos:\n  "));
    EXPECT_THAT(run, testing::HasSubstr("quintaro-cli run --cnpj"));
    // The test choices as the window lists them.
    EXPECT_THAT(run, testing::HasSubstr("  3  888.888.882-92\n"));
    // The leading number is what --medicamento takes: typing 5 chooses this line. The list's order
    // is thus part of the command line's meaning.
    EXPECT_THAT(run, testing::HasSubstr("  5  7899095200067 CAPOX 25 MG COMP. CT 02 BL X 15\n"));
    // The words --tls takes and its default, as the window's boxes and its start.
    EXPECT_THAT(run, testing::HasSubstr("\n                           1.0, 1.1, 1.2, ssl2, ssl3 (padrão 1.2); ou padrao,\n"));

    const std::string diagnose = quintaro::cli::HelpText("diagnose");
    EXPECT_THAT(diagnose, testing::HasSubstr("quintaro-cli diagnose --producao"));

    const std::string reverse = quintaro::cli::HelpText("estornar");
    EXPECT_THAT(reverse, testing::HasSubstr("quintaro-cli estornar --registro"));

    const std::string standIn = quintaro::cli::HelpText("autorizador");
    EXPECT_THAT(standIn, testing::HasSubstr("\n                           1.0, 1.1, 1.2, 1.3 (padrão 1.2,1.3)\n"));
    EXPECT_THAT(standIn, testing::HasSubstr("QUINTARO_SENHA_FARMACIA"));
    EXPECT_THAT(standIn, testing::HasSubstr("Exemplos:\n  "));
    const std::string supportReport = quintaro::cli::HelpText("relatorio");
    EXPECT_THAT(supportReport, testing::HasSubstr("Código de saída: "));
    // The one command a newcomer needs, on the program's first screen.
    EXPECT_THAT(program, testing::HasSubstr("\n  quintaro-cli run --autorizador-local\n"));

    // QUINTARO_VERSION has to be a string literal, because the compiler joins it with its
    // neighbours here. The expected text then follows the version given to the build.
    EXPECT_EQ(quintaro::cli::VersionText(), "quintaro-cli " QUINTARO_VERSION "\n");
}

} // namespace
