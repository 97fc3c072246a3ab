// quintaro-cli as it is run: the real program, a portable copy with its
// settings file and station tool beside it, against the stand-in authorizer
// on 127.0.0.1 through --endpoint and the test CA through --ca-file. What
// it prints, its exit status, what reached the authorizer and what it left
// on disk. Full runs take 18 s of countdowns, so the runs of one test go
// side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/refusing_port.h"

namespace {

using namespace clitest;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Matcher;
using testing::StartsWith;
using testsupport::Answer;
using testsupport::AuthorizerServer;
using testsupport::DecodedRequest;
namespace fs = std::filesystem;

// Starts the program as a child process for each row of a table of outcomes and compares four
// views of the run: exit status, the JSON on standard output, the progress on standard error and
// the requests the authorizer decoded. A row owns its program folder, key folder and server, so
// the children can all be started before the first is waited for. The row's phase and request
// count become expected operation lists, which are held against the steps in the JSON and the
// calls received. That makes the order of kOperations the phase order: phase n is element n - 1.
const std::vector<std::string> kOperations = {"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
                                              "executarEstorno"};
constexpr char kFaultString[] = "br.gov.saude.autorizador.AutorizadorException: Usuário ou senha inválidos";

// Begins at phase 1: 3 gives the first three names, and 0 an empty list, which is what a row
// expects when no request got through. n may not exceed the four names, as nothing checks it
// before the iterator is moved.
std::vector<std::string> FirstOperations(std::size_t n)
{
    return {kOperations.begin(), kOperations.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Collects the names in the order the server holds them. A request that did not decode is reported
// but does not stop the loop, so the caller still gets a full list to compare.
std::vector<std::string> OperationsReceived(const AuthorizerServer& authorizer)
{
    std::vector<std::string> operations;
    for (const DecodedRequest& r : authorizer.Requests()) {
        EXPECT_EQ(r.error, "");
        operations.push_back(r.operation);
    }
    return operations;
}

// Returns the names for the caller to compare and checks each step's duration and TLS version
// along the way, so every row of the table gets those checks.
std::vector<std::string> StepOperations(const QJsonObject& json)
{
    std::vector<std::string> operations;
    for (const QJsonValue step : json["steps"].toArray()) {
        operations.push_back(step.toObject()["operation"].toString().toStdString());
        // The default of -1 makes a missing or non-numeric duration fail, while 0 passes for a
        // call that took less than a millisecond.
        EXPECT_GE(step.toObject()["duration_ms"].toInt(-1), 0);
        // The version a handshake agreed on; none when there was none. The
        // first phase offers TLS 1.2 alone; the later ones every version, and
        // the servers here take TLS 1.3.
        const QJsonValue version = step.toObject()["tls_version"];
        const char* expected = operations.size() == 1 ? "TLS 1.2" : "TLS 1.3";
        EXPECT_TRUE(version.isNull() || version.toString() == expected) << version.toString().toStdString();
    }
    return operations;
}

// The status texts of a whole approved run, one line each.
std::string ApprovedRunProgress()
{
    const auto countdown = [] {
        std::string lines;
        // Six lines, 5 down to 0. A full run has three such countdowns, between its four phases,
        // and none after the last.
        for (int left = 5; left >= 0; --left)
            lines += "Aguardando " + std::to_string(left) + " segundos para a próxima fase...\n";
        return lines;
    };
    return "Enviando Solicitação\nSolicitação Aprovada\n" + countdown() +
           "Enviando a fase 2 de 4: confirmação da autorização...\nAutorização Aprovada\n" + countdown() +
           "Enviando a fase 3 de 4: confirmação do recebimento...\nConfirmação da Autorização Aprovada\n" + countdown() +
           "Enviando a fase 4 de 4: estorno...\nExtorno Aprovado\n";
}

std::string TodaySlashed()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", &local);
    return text;
}

// One run of the outcome table: its own program folder, key folder and authorizer.
struct Ran {
    // Members are destroyed in reverse order, so the child goes first, then the server it calls,
    // then the folders it works in. Keep the child after everything it uses when adding a member.
    PortableCopy copy;
    testsupport::TempDir keys;
    std::unique_ptr<AuthorizerServer> authorizer;
    std::unique_ptr<CliChild> child;
    int exitCode = -1;
};

TEST_F(CliEndToEnd, ExitStatusJsonAndWhatReachedTheService)
{
    // Declared ahead of the table because a row takes its address while the table is being built,
    // and it stays in place until the test ends.
    testsupport::RefusingPort refusing;
    const struct Case {
        const char* name;
        testsupport::TlsServerOptions server;
        std::function<void(AuthorizerServer&)> script;
        bool passwordsInSettings;  // else in the environment
        // The address: the authorizer's unless given; the test CA unless withoutCa.
        std::string endpoint;
        bool withoutCa;
        std::vector<std::string> args;
        int exitCode;
        const char* result;
        std::size_t phase;  // also the calls made, each a step of the JSON
        Matcher<const std::string&> message;
        // Kept apart from phase because a call can be a step of the JSON without reaching the
        // service: a refused connection counts as phase 1 with 0 requests.
        std::size_t requestsReceived;
        const char* errorClass;  // for an error or a refusal: its class in the JSON
        std::function<void(const Ran&, const QJsonObject&)> more;
    } cases[] = {
        {"all four phases approved", {}, {}, false, "", false,
         Concat(TypedFields(), {"--comprador", "4", "--medicamento", "3", "--json"}), 0, "approved", 4,
         testing::Eq("Teste realizado com sucesso!!!"), 4, nullptr,
         [&](const Ran& ran, const QJsonObject& json) {
             EXPECT_EQ(json["authorization"].toString().toStdString(), testsupport::kNuAutorizacao);
             // Compares the whole of standard error, so a line too many, a missing one or a
             // changed order fails as well as a wrong text.
             EXPECT_EQ(ran.child->Err(), ApprovedRunProgress() + "Registro do teste: " +
                                             json["transcript"].toString().toStdString() + "\n");
             std::vector<std::string> versions;
             for (const QJsonValue step : json["steps"].toArray())
                 versions.push_back(step.toObject()["tls_version"].toString().toStdString());
             // StepOperations lets a null version pass, which a failed handshake needs; an
             // approved run must name a version for all four calls.
             EXPECT_EQ(versions, (std::vector<std::string>{"TLS 1.2", "TLS 1.3", "TLS 1.3", "TLS 1.3"}));
             const auto requests = ran.authorizer->Requests();
             for (const DecodedRequest& r : requests) {
                 EXPECT_EQ(r.in1.Text("usuarioFarmacia"), kLogin);
                 EXPECT_EQ(r.in1.Text("senhaFarmacia"), senhaFarmacia);
                 // The CPF was typed with dots and a dash, 123.456.789-09, and has to arrive as
                 // the eleven digits 12345678909.
                 EXPECT_EQ(r.in1.Text("usuarioVendedor"), kSellerCpfDigits);
                 EXPECT_EQ(r.in1.Text("senhaVendedor"), senhaVendedor);
             }
             // The fourth buyer, the third medicine, the station tool's DNA
             // with the CPF before the CNPJ, as the window sends them.
             EXPECT_EQ(requests[0].in0.Text("nuCnpj"), kCnpjDigits);
             EXPECT_EQ(requests[0].in0.Text("nuCpf"), "88888888705");
             EXPECT_EQ(requests[0].in0.Items("arrMedicamentoDTO").at(0).Text("coCodigoBarra"), "7898331960390");
             EXPECT_EQ(requests[0].in0.Text("dnaEstacao"),
                       "DNA|--solicitacao|88888888705|12345678000195|12349|MG|" + TodaySlashed());
             EXPECT_EQ(requests[3].in0.Text("nuCnpj"), kCnpjDigits);
             // Nothing is written without --salvar, not even the key.
             EXPECT_FALSE(fs::exists(ran.copy.SettingsPath()));
             EXPECT_FALSE(fs::exists(ran.keys.path() / "quintaro"));
         }},
        {"refused in phase 1, the fields from the settings file, saved with --salvar",
         {}, [](AuthorizerServer& a) {
             // With lineStatus set, the program is expected to give the code after the message, as
             // in "Receita vencida - 05N". The phase 4 row sets no lineStatus and expects its
             // message alone.
             a.Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida", .lineStatus = "05N"});
         },
         true, "", false, {"--login", "novo-login", "--salvar", "--json"}, 1, "refused", 1,
         testing::Eq("Receita vencida - 05N"), 1, "service_refusal",
         [&](const Ran& ran, const QJsonObject& json) {
             // A refusal in phase 1 leaves no authorization to report; the phase 4 refusal below
             // must still show the one it was granted.
             EXPECT_FALSE(json.contains("authorization"));
             const auto requests = ran.authorizer->Requests();
             EXPECT_EQ(requests[0].in1.Text("usuarioFarmacia"), "novo-login");
             // This row puts no passwords in the environment, so a right value here shows that the
             // program unlocked the saved ones with the key in its key folder.
             EXPECT_EQ(requests[0].in1.Text("senhaFarmacia"), senhaFarmacia);
             EXPECT_EQ(requests[0].in1.Text("senhaVendedor"), senhaVendedor);
             EXPECT_EQ(requests[0].in0.Text("nuCnpj"), kCnpjDigits);
             // Set in the test's own process for the load below, since the key that unlocks the
             // passwords is in the folder the child was given.
             const settingstest::ScopedVariable keys("XDG_CONFIG_HOME", ran.keys.path().c_str());
             const quintaro::Credentials saved = quintaro::LoadSavedFields(ran.copy.SettingsPath().string());
             EXPECT_EQ(saved.pharmacyLogin, "novo-login");
             EXPECT_EQ(saved.cnpj, kCnpj);
             EXPECT_EQ(saved.pharmacyPassword, senhaFarmacia);
             ExpectNoPassword("the settings file", clitest::ReadFile(ran.copy.SettingsPath()));
         }},
        {"refused in phase 4", {}, [](AuthorizerServer& a) {
             // Scripted for the last operation alone, so the first three calls get the server's
             // ordinary approval and the run goes through all its countdowns.
             a.Script("executarEstorno", {.status = "02E", .message = "Prazo de estorno expirado"});
         },
         false, "", false, Concat(TypedFields(), {"--json"}), 1, "refused", 4,
         testing::Eq("Prazo de estorno expirado"), 4, "service_refusal",
         [](const Ran&, const QJsonObject& json) {
             EXPECT_EQ(json["authorization"].toString().toStdString(), testsupport::kNuAutorizacao);
         }},
        {"a SOAP fault", {}, [](AuthorizerServer& a) { a.Script("executarSolicitacao", Answer::Fault(200, kFaultString)); },
         false, "", false, Concat(TypedFields(), {"--json"}), 2, "error", 1,
         testing::Eq(std::string(kFaultString) + "."), 1, "soap_fault", {}},
        {"a refused connection", {}, {}, false, refusing.Url(), false, Concat(TypedFields(), {"--json"}), 2, "error",
         1, AllOf(StartsWith("Error sending data: (7) "), EndsWith(".")), 0, "connection_refused", {}},
        {"a TLS version the server refuses", {.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION}, {},
         false, "", false, Concat(TypedFields(), {"--tls", "1.1", "--json"}), 2, "error", 1,
         AllOf(StartsWith("Error sending data: (35) "), HasSubstr("protocol version")), 0, "tls_version_refused",
         [](const Ran& ran, const QJsonObject&) { EXPECT_GE(ran.authorizer->Connections(), 1); }},
        {"a certificate no system authority vouches for", {}, {}, false, "", true,
         Concat(TypedFields(), {"--json"}), 2, "error", 1, testing::Eq("Server Certificate not accepted."), 0,
         "certificate_untrusted",
         [](const Ran& ran, const QJsonObject&) { EXPECT_GE(ran.authorizer->Connections(), 1); }},
    };

    std::vector<std::unique_ptr<Ran>> runs;
    for (const Case& c : cases) {
        auto& ran = *runs.emplace_back(std::make_unique<Ran>());
        ran.authorizer = std::make_unique<AuthorizerServer>(c.server);
        if (c.script) c.script(*ran.authorizer);
        // Must come before the child starts: this row types no CNPJ or CPF, so the run depends on
        // the file for them.
        if (c.passwordsInSettings)
            SaveSettings(ran.copy, ran.keys.path(),
                         quintaro::Credentials{kCnpj, kLogin, senhaFarmacia, kSellerCpf, senhaVendedor});
        const std::string url = c.endpoint.empty() ? ran.authorizer->Url() : c.endpoint;
        const std::vector<std::string> args = c.withoutCa ? std::vector<std::string>{"run", "--endpoint", url} : RunAt(url);
        ran.child = std::make_unique<CliChild>(ran.copy, ran.keys.path(), Concat(args, c.args),
                                               c.passwordsInSettings ? std::vector<std::string>{} : PasswordEnvironment());
    }
    // Waiting begins after the last start. Waiting inside the loop above would add up the
    // countdowns of the approved run and the one refused in phase 4.
    for (std::size_t i = 0; i < runs.size(); ++i) runs[i]->exitCode = runs[i]->child->Wait();

    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        const Ran& ran = *runs[i];
        SCOPED_TRACE(c.name);
        const std::string out = ran.child->Out();
        const std::string err = ran.child->Err();
        EXPECT_EQ(ran.exitCode, c.exitCode) << err;
        const QJsonObject json = OneJsonObject(out);
        EXPECT_EQ(json["result"].toString().toStdString(), c.result);
        EXPECT_EQ(json["phase"].toInt(), static_cast<int>(c.phase));
        EXPECT_EQ(json["operation"].toString().toStdString(), kOperations[c.phase - 1]);
        EXPECT_THAT(json["message"].toString().toStdString(), c.message);
        // Two lists for one row: the refused connection expects one step in the JSON and an empty
        // list at the server.
        EXPECT_EQ(StepOperations(json), FirstOperations(c.phase));
        EXPECT_EQ(OperationsReceived(*ran.authorizer), FirstOperations(c.requestsReceived));
        EXPECT_THAT(err, StartsWith("Enviando Solicitação\n"));
        ExpectNoPassword("standard output", out);
        ExpectNoPassword("standard error", err);
        ExpectNoPassword("the station tool's arguments and environment", ran.copy.ToolLog());
        // Approved rows have no class, and then the key itself has to be absent, not merely empty.
        if (c.errorClass) {
            EXPECT_EQ(json["error_class"].toString().toStdString(), c.errorClass);
            EXPECT_FALSE(json["explanation"].toString().isEmpty());
            EXPECT_THAT(json["headline"].toString().toStdString(),
                        StartsWith("A fase " + std::to_string(c.phase) + " de 4, "));
        } else {
            EXPECT_FALSE(json.contains("error_class"));
        }
        // The transcript: where stderr and the JSON say, without a password.
        const std::string transcript = json["transcript"].toString().toStdString();
        EXPECT_THAT(err, EndsWith("Registro do teste: " + transcript + "\n"));
        EXPECT_THAT(clitest::ReadFile(transcript), HasSubstr("Resultado: "));
        ExpectNoPassword("the transcript", clitest::ReadFile(transcript));
        if (c.more) c.more(ran, json);
    }
}

} // namespace
