// Whole test runs of the real window logic against a stand-in authorizer over
// HTTPS: the real phases, proxy factory, SOAP layer, settings file and
// station tool. Only the waits, the dialogs and the endpoint are replaced:
// the proxy factory is wrapped so that each proxy trusts the test CA and goes
// to the authorizer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/report/record_facts.h"
#include "core/settings/settings_file.h"
#include "window/main_window.h"
#include "authorizer/operations.h"
#include "tests/core/settings_fixtures.h"
#include "tests/window/window_fixture.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;
using testsupport::Answer;
using testsupport::AuthorizerServer;
using testsupport::DecodedRequest;
using testsupport::SoapRecord;
namespace fs = std::filesystem;

const std::vector<std::string> kOperations = {"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
                                              "executarEstorno"};

// The fields as the operator types them, and what each phase must send.
constexpr const char* kCNPJ = "12.345.678/0001-95";
constexpr const char* kCNPJDigits = "12345678000195";
constexpr const char* kLogin = "farmácia01";
constexpr const char* kSenha = "s3nha <&> F";
constexpr const char* kCPFVendedor = "123.456.789-09";
constexpr const char* kCPFVendedorDigits = "12345678909";
constexpr const char* kSenhaVendedor = "vendá'V";
// buyerChoice4 and medicineChoice3.
constexpr const char* kCPFComprador = "88888888705";
constexpr const char* kCodBarras = "7898331960390";

// A station tool that prints a DNA made of its arguments, in order.
constexpr const char* kStationTool =
    "#!/bin/sh\n"
    "printf 'DNA'\n"
    "for argument in \"$@\"; do printf '|%s' \"$argument\"; done\n"
    "printf '\\n'\n";

struct FactoryCall {
    bool homologation, ssl2, ssl3, tls1, tls11, tls12, tls13, wsdl;
    std::string addr;
    friend bool operator==(const FactoryCall&, const FactoryCall&) = default;
    friend std::ostream& operator<<(std::ostream& out, const FactoryCall& c)
    {
        return out << "{homologation " << c.homologation << ", protocols " << c.ssl2 << c.ssl3 << c.tls1 << c.tls11
                   << c.tls12 << c.tls13 << ", wsdl " << c.wsdl << ", addr '" << c.addr << "'}";
    }
};

// What the program asks of each call: the homologation endpoint in URL
// mode, and the given protocols (the window's boxes, which have none for
// TLS 1.3).
FactoryCall Asked(bool ssl2, bool ssl3, bool tls1, bool tls11, bool tls12, bool tls13 = false)
{
    return {true, ssl2, ssl3, tls1, tls11, tls12, tls13, false, ""};
}
// The later phases': every version the TLS library speaks.
const FactoryCall kAllProtocols = Asked(false, false, true, true, true, true);

// A record's properties by name, as texts.
std::map<std::string, std::string> Texts(const SoapRecord& record)
{
    std::map<std::string, std::string> texts;
    for (const auto& [name, value] : record.properties) texts[name] = value.text;
    return texts;
}

// A medicine line as the phases send it: empty texts and zeros but for the
// given properties.
std::map<std::string, std::string> LineWith(const std::map<std::string, std::string>& set)
{
    std::map<std::string, std::string> line = {
        {"coCodigoBarra", ""}, {"dsUnidApresentacao", ""}, {"inAutorizacaoEstorno", ""},
        {"inAutorizacaoMedicamento", ""}, {"qtAutorizada", "0"}, {"qtDevolvida", "0"}, {"qtEstornada", "0"},
        {"qtPrescrita", "0"}, {"qtSolicitada", "0"}, {"statusTransacao", ""}, {"vlPrecoSubsidiadoMS", "0"},
        {"vlPrecoSubsidiadoPaciente", "0"}, {"vlPrecoSubsidiadoPacientePosEstorno", "0"}, {"vlPrecoVenda", "0"},
        {"vlrSubsidiadoMSPosEstorno", "0"}, {"vlrTotalVendaPosEstorno", "0"},
    };
    for (const auto& [name, text] : set) line.at(name) = text;
    return line;
}

// The only medicine line of a request's in0.
std::map<std::string, std::string> OnlyLine(const DecodedRequest& request)
{
    const auto& items = request.in0.Items("arrMedicamentoDTO");
    EXPECT_EQ(items.size(), 1u) << request.operation;
    return items.empty() ? std::map<std::string, std::string>{} : Texts(items[0]);
}

// Today's local date, for the prescription date.
struct Day {
    int year, month, day;
    friend bool operator==(const Day&, const Day&) = default;

    static Day Today()
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
    }
    // DD/MM/YYYY with the given separator.
    std::string Text(char separator) const
    {
        char text[40];
        std::snprintf(text, sizeof text, "%02d%c%02d%c%04d", day, separator, month, separator, year);
        return text;
    }
    // Midnight in the XML Schema form, three hours behind UTC.
    std::string MidnightInBrasilia() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT00:00:00.000-03:00", year, month, day);
        return text;
    }
};

class RunAgainstAuthorizer : public testing::Test {
protected:
    using Seams = quintaro::MainWindow::Seams;

    void SetUp() override
    {
        // The exchange honours the system's proxy settings; the authorizer
        // is reached directly.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        {
            std::ofstream tool(folder.path() / "gbasmsb.exe");
            tool << kStationTool;
        }
        fs::permissions(folder.path() / "gbasmsb.exe", fs::perms(0755));
    }

    // A fresh authorizer and a shown window with the fields typed, the
    // fourth buyer and the third medicine chosen.
    void Start(testsupport::TlsServerOptions options = {})
    {
        window.reset();
        authorizer = std::make_unique<AuthorizerServer>(options);
        log.clear();
        headlines.clear();
        boxExtras.clear();
        factoryCalls.clear();
        window = std::make_unique<quintaro::MainWindow>([this](Seams& s) {
            // No real waits.
            s.sleep = [this](std::chrono::milliseconds, const base::AbortSignal& abort) {
                if (onSleep) onSleep(abort);
            };
            s.showMessage = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("message: " + quintaro::FixedText(text, extras));
                headlines.push_back(text);
                boxExtras.push_back(extras);
            };
            s.showError = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("error: " + quintaro::FixedText(text, extras));
                headlines.push_back(text);
                boxExtras.push_back(extras);
            };
            s.beep = [this] { log.push_back("beep"); };
            s.settingsPath = settingsPath;
            s.transcriptFolder = (folder.path() / "runs").string();
            s.programFolder = folder.path().string() + "/";
            s.service = enginetest::Adjusted(quintaro::ServiceOperations(), [this](authorizer::ServiceOptions& options) {
                const auto has = [&](tls::Version v) { return options.protocols.Contains(v); };
                factoryCalls.push_back({options.homologation, has(tls::Version::SSL2), has(tls::Version::SSL3),
                                        has(tls::Version::TLS10), has(tls::Version::TLS11), has(tls::Version::TLS12),
                                        has(tls::Version::TLS13), options.useDescription, options.address});
                if (onFactory) onFactory(factoryCalls.size());
                options.transport.caFile = testsupport::TestPki::Get().CaFile().string();
                const auto other = addressOfCall.find(factoryCalls.size());
                options.address = other != addressOfCall.end() ? other->second : authorizer->Url();
            });
        });
        window->show();
        window->cnpjEdit.SetText(kCNPJ);
        window->pharmacyLoginEdit.setText(QString::fromUtf8(kLogin));
        window->pharmacyPasswordEdit.setText(QString::fromUtf8(kSenha));
        window->sellerCpfEdit.SetText(kCPFVendedor);
        window->sellerPasswordEdit.setText(QString::fromUtf8(kSenhaVendedor));
        window->buyerChoice4.click();
        window->medicineChoice3.click();
    }

    // Presses the run button and waits until the run has ended and what it
    // reported was shown.
    void Run()
    {
        window->runButton.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000)) << "the run never ended";
    }

    std::string Status() const { return window->statusBar.text().toStdString(); }

    std::vector<std::string> OperationsReceived() const
    {
        std::vector<std::string> operations;
        for (const DecodedRequest& r : authorizer->Requests()) {
            EXPECT_EQ(r.error, "");
            operations.push_back(r.operation);
        }
        return operations;
    }

    static std::vector<std::string> FirstOperations(std::size_t n)
    {
        return {kOperations.begin(), kOperations.begin() + static_cast<std::ptrdiff_t>(n)};
    }

    settingstest::ScopedKeyFolder keys;
    testsupport::TempDir folder;  // the program's folder
    std::string settingsPath = (folder.path() / "Quintaro.ini").string();
    std::unique_ptr<AuthorizerServer> authorizer;
    std::vector<std::string> log;  // the fixed text of message and error boxes, beeps
    std::vector<std::string> headlines;  // each box's main text
    std::vector<quintaro::BoxExtras> boxExtras;  // of each box in the log
    std::function<void(const base::AbortSignal&)> onSleep;  // each countdown step
    std::vector<FactoryCall> factoryCalls;
    std::function<void(std::size_t call)> onFactory;
    std::map<std::size_t, std::string> addressOfCall;  // by factory call, from 1; else the authorizer
    std::unique_ptr<quintaro::MainWindow> window;
};

TEST_F(RunAgainstAuthorizer, AllPhasesApproved)
{
    // A point as the date separator and a comma as the decimal one.
    testsupport::ScopedLocale locale("de_DE.UTF-8");
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    Start();
    const Day today = Day::Today();
    Run();
    if (!(Day::Today() == today)) GTEST_SKIP() << "the run crossed midnight";

    EXPECT_EQ(log, std::vector<std::string>{"message: Teste realizado com sucesso!!!"});
    EXPECT_EQ(Status(), "Extorno Aprovado");
    EXPECT_FALSE(window->isVisible());
    // The success box names the authorization and the record, says that the
    // window closes with it, and offers the report.
    ASSERT_EQ(boxExtras.size(), 1u);
    EXPECT_THAT(boxExtras[0].informative, HasSubstr("A autorização " + std::string(testsupport::kNuAutorizacao) + " "));
    EXPECT_THAT(boxExtras[0].informative, HasSubstr("Registro do teste: " + (folder.path() / "runs").string()));
    EXPECT_THAT(boxExtras[0].informative, HasSubstr("A janela se fecha"));
    EXPECT_THAT(boxExtras[0].supportReport, HasSubstr("Resultado: Teste realizado com sucesso!!!\n"));
    // Only the pre-authorization follows the check boxes (TLS 1.2 alone at start).
    EXPECT_EQ(factoryCalls, (std::vector<FactoryCall>{Asked(false, false, false, false, true), kAllProtocols,
                                                      kAllProtocols, kAllProtocols}));

    ASSERT_EQ(OperationsReceived(), kOperations);
    const auto requests = authorizer->Requests();
    const std::map<std::string, std::string> credentials = {{"usuarioFarmacia", kLogin},
                                                            {"senhaFarmacia", kSenha},
                                                            {"usuarioVendedor", kCPFVendedorDigits},
                                                            {"senhaVendedor", kSenhaVendedor}};
    for (const DecodedRequest& r : requests) EXPECT_EQ(Texts(r.in1), credentials) << r.operation;
    // The run's numbers, as phase 1 and phase 2 carried them first.
    const std::string solicitacao = Texts(requests[0].in0).at("coSolicitacaoFarmacia");
    const std::string cupom = Texts(requests[1].in0).at("nuCupomFiscal");
    EXPECT_LE(std::stoi(solicitacao), 9998);
    EXPECT_LE(std::stoi(cupom), 9998);
    const std::string autorizacao(testsupport::kNuAutorizacao);

    // Phase 1: the CPF comes before the CNPJ on the station tool's command
    // line, and the tool gets the date alone in the locale's form.
    const std::string dna = std::string("DNA|--solicitacao|") + kCPFComprador + "|" + kCNPJDigits + "|12349|MG|" +
                            today.Text('.');
    EXPECT_EQ(Texts(requests[0].in0), (std::map<std::string, std::string>{
                                          {"arrMedicamentoDTO", ""},
                                          {"coSolicitacaoFarmacia", solicitacao},
                                          {"dnaEstacao", dna},
                                          {"dtEmissaoReceita", today.MidnightInBrasilia()},
                                          {"nuCnpj", kCNPJDigits},
                                          {"nuCpf", kCPFComprador},
                                          {"nuCrm", "12349"},
                                          {"sgUfCrm", "MG"},
                                      }));
    EXPECT_EQ(OnlyLine(requests[0]),
              LineWith({{"coCodigoBarra", kCodBarras}, {"qtPrescrita", "1"}, {"qtSolicitada", "30"},
                        {"vlPrecoVenda", "0.99"}}));

    // Phase 2: the numbers of the run and the authorization from phase 1.
    EXPECT_EQ(Texts(requests[1].in0), (std::map<std::string, std::string>{{"coSolicitacaoFarmacia", solicitacao},
                                                                          {"descMensagem", ""},
                                                                          {"nuAutorizacao", autorizacao},
                                                                          {"nuCupomFiscal", cupom}}));

    // Phase 3: the amounts phase 1 was granted, through the run state.
    EXPECT_EQ(Texts(requests[2].in0), (std::map<std::string, std::string>{{"arrMedicamentoDTO", ""},
                                                                          {"nuAutorizacao", autorizacao},
                                                                          {"nuCupomFiscal", cupom}}));
    EXPECT_EQ(OnlyLine(requests[2]),
              LineWith({{"coCodigoBarra", kCodBarras}, {"qtAutorizada", "30"}, {"vlPrecoSubsidiadoMS", "12.34"},
                        {"vlPrecoSubsidiadoPaciente", "0.99"}}));

    // Phase 4: thirty returned, the CNPJ as the field holds it.
    EXPECT_EQ(Texts(requests[3].in0), (std::map<std::string, std::string>{
                                          {"arrMedicamentoDTO", ""}, {"nuAutorizacao", autorizacao}, {"nuCnpj", kCNPJDigits}}));
    EXPECT_EQ(OnlyLine(requests[3]), LineWith({{"coCodigoBarra", kCodBarras}, {"qtDevolvida", "30"}}));
}

TEST_F(RunAgainstAuthorizer, ARefusalShowsTheServicesMessageAndEndsTheRun)
{
    const struct {
        const char* operation;
        Answer answer;
        std::string message;
        std::string status;
    } cases[] = {
        {"executarSolicitacao", {.status = "05N", .message = "Receita vencida", .lineStatus = "05N"},
         "Receita vencida - 05N", "Solicitação Reprovada"},
        {"confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"},
         "Autorização não encontrada", "Autorização Reprovada"},
        {"confirmarRecebimento", {.status = "01R", .message = "Cupom fiscal já informado"},
         "Cupom fiscal já informado", "Falha na Confirmação da Autorização"},
        {"executarEstorno", {.status = "02E", .message = "Prazo de estorno expirado"}, "Prazo de estorno expirado",
         "Falha no Extorno"},
    };
    for (std::size_t phase = 0; phase < std::size(cases); ++phase) {
        const auto& c = cases[phase];
        SCOPED_TRACE(c.operation);
        Start();
        authorizer->Script(c.operation, c.answer);
        Run();
        EXPECT_EQ(log, std::vector<std::string>{"message: " + c.message});
        EXPECT_EQ(Status(), c.status);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(OperationsReceived(), FirstOperations(phase + 1));
    }
}

TEST_F(RunAgainstAuthorizer, AnErrorInPhase3ShowsTheErrorBoxAndKeepsThePhasesSendingText)
{
    const std::string faultString = "br.gov.saude.autorizador.AutorizadorException: Usuário ou senha inválidos";
    testsupport::RefusingPort refusing;
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<testing::Matcher<const std::string&>()> error;
        std::size_t received;  // requests that reached the authorizer
        const char* failed;    // what the box's sentence says failed
    } cases[] = {
        // The message ends in a quote, which comes before the full stop in
        // character code: none is added.
        {"SOAP fault with status 500",
         [&] { authorizer->Script("confirmarRecebimento", Answer::Fault(500, faultString)); },
         [&] { return testing::Eq("error: Internal Server Error (500) - '" + authorizer->Url() + "'"); }, 3,
         "foi rejeitada com uma falha SOAP pelo serviço Farmácia Popular."},
        {"SOAP fault with status 200",
         [&] { authorizer->Script("confirmarRecebimento", Answer::Fault(200, faultString)); },
         [&] { return testing::Eq("error: " + faultString + "."); }, 3,
         "foi rejeitada com uma falha SOAP pelo serviço Farmácia Popular."},
        {"unreachable server", [&] { addressOfCall[3] = refusing.Url(); },
         [] { return AllOf(StartsWith("error: Error sending data: (7) "), EndsWith(".")); }, 2,
         "não conseguiu se conectar ao servidor 127.0.0.1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        addressOfCall.clear();
        Start();
        c.arrange();
        Run();
        EXPECT_THAT(log, ElementsAre(c.error()));
        EXPECT_THAT(headlines,
                    ElementsAre(std::string("A fase 3 de 4, confirmação do recebimento, ") + c.failed));
        // The call that failed, not the countdown before it.
        EXPECT_EQ(Status(), "Enviando a fase 3 de 4: confirmação do recebimento...");
        // What "Copiar relatório" copies: the machine, where the run went,
        // each call, how it ended and the record.
        ASSERT_EQ(boxExtras.size(), 1u);
        const std::string& report = boxExtras[0].supportReport;
        for (const std::string& line :
             {std::string("Bibliotecas: libcurl "), std::string("Ambiente: homologação\n"),
              "Login: " + std::string(kLogin) + "\n",
              std::string("  fase 2 de 4, confirmação da autorização (confirmarAutorizacao): "),
              std::string("  fase 3 de 4, confirmação do recebimento (confirmarRecebimento): "),
              "Resultado: A fase 3 de 4, confirmação do recebimento, " + std::string(c.failed) + "\n",
              std::string("Registro do teste: ")})
            EXPECT_THAT(report, HasSubstr(line));
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(OperationsReceived(), FirstOperations(c.received));
        EXPECT_EQ(factoryCalls.size(), 3u);
    }
}

TEST_F(RunAgainstAuthorizer, Phase1KeepsToTheTickedProtocols)
{
    const struct {
        const char* name;
        bool tls11, tls12;
        std::vector<std::string> operations;  // reaching the authorizer
    } cases[] = {
        {"TLS 1.2 ticked", false, true, kOperations},
        {"TLS 1.1 ticked", true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start({.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION});
        window->tls11Box.setChecked(c.tls11);
        window->tls12Box.setChecked(c.tls12);
        Run();
        ASSERT_FALSE(factoryCalls.empty());
        EXPECT_EQ(factoryCalls[0], Asked(false, false, false, c.tls11, c.tls12));
        EXPECT_EQ(OperationsReceived(), c.operations);
        if (c.tls12) {
            EXPECT_EQ(log, std::vector<std::string>{"message: Teste realizado com sucesso!!!"});
            continue;
        }
        // The handshake was tried and refused: the box names the failure.
        EXPECT_GE(authorizer->Connections(), 1);
        EXPECT_THAT(log, ElementsAre(AllOf(StartsWith("error: Error sending data: (35) "),
                                           HasSubstr("protocol version"), EndsWith("."))));
        EXPECT_EQ(Status(), "Enviando Solicitação");
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(RunAgainstAuthorizer, TheSettingsFileIsWrittenBeforeThePhases)
{
    Start();
    authorizer->Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida"});
    std::string beforePhase1;
    onFactory = [&](std::size_t call) {
        if (call == 1) beforePhase1 = settingstest::ReadText(settingsPath);
    };
    Run();

    EXPECT_THAT(beforePhase1, AllOf(StartsWith("[DadosSolicitacao]\n"), HasSubstr(std::string("\nCNPJ=") + kCNPJ + "\n"),
                                    HasSubstr(std::string("\nLoginFarmacia=") + kLogin + "\n"),
                                    HasSubstr(std::string("\nLoginVendedor=") + kCPFVendedor + "\n")));
    // The passwords are stored protected, and come back.
    EXPECT_THAT(beforePhase1, testing::Not(HasSubstr(kSenha)));
    EXPECT_THAT(beforePhase1, testing::Not(HasSubstr(kSenhaVendedor)));
    const quintaro::Credentials saved = quintaro::LoadSavedFields(settingsPath);
    EXPECT_EQ(saved.pharmacyPassword, kSenha);
    EXPECT_EQ(saved.sellerPassword, kSenhaVendedor);
    EXPECT_EQ(OperationsReceived(), FirstOperations(1));
}

TEST_F(RunAgainstAuthorizer, UnwritableSettingsEndTheRunBeforeAnyPhase)
{
    Start();
    authorizer->Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida"});
    Run();
    const int connections = authorizer->Connections();
    log.clear();
    factoryCalls.clear();

    settingstest::ScopedUnwritable readOnly(folder.path());
    if (!readOnly.Active()) GTEST_SKIP() << "cannot make a folder read-only here";
    Run();

    EXPECT_EQ(log, std::vector<std::string>{"error: Unable to write to " + settingsPath + "."});
    EXPECT_TRUE(factoryCalls.empty());
    EXPECT_EQ(authorizer->Connections(), connections);
    EXPECT_EQ(Status(), "Solicitação Reprovada");
    EXPECT_TRUE(window->isVisible());
}

} // namespace

namespace {

// The one file in a folder of runs.
fs::path OnlyFile(const fs::path& folder)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    EXPECT_EQ(files.size(), 1u);
    return files.empty() ? fs::path() : files.front();
}

// The one record in a folder of runs.
std::string OnlyRecord(const fs::path& folder)
{
    const fs::path file = OnlyFile(folder);
    return file.empty() ? std::string() : settingstest::ReadText(file.string());
}

} // namespace

TEST_F(RunAgainstAuthorizer, ARunThatStopsAfterPhase1SaysWhichAuthorizationItLeavesUnreversed)
{
    const std::string granted = std::string("A autorização ") + std::string(testsupport::kNuAutorizacao) +
                                " foi concedida na fase 1 e não foi estornada";
    const std::string recordLines = std::string("Autorização não estornada: ") +
                                    std::string(testsupport::kNuAutorizacao) + "\nCNPJ: " + kCNPJDigits +
                                    "\nCódigo de barras: " + kCodBarras + "\nAmbiente: homologation\nConcedida em: ";
    const struct {
        const char* name;
        std::function<void()> arrange;
        bool open;      // an authorization is left open
        bool boxShown;  // the window stays to show a box
    } cases[] = {
        {"refusal in phase 1", [&] { authorizer->Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida"}); },
         false, true},
        {"refusal in phase 2",
         [&] { authorizer->Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"}); },
         true, true},
        {"fault in phase 3",
         [&] { authorizer->Script("confirmarRecebimento", Answer::Fault(500, "AutorizadorException: falhou")); }, true,
         true},
        {"refusal in phase 4",
         [&] { authorizer->Script("executarEstorno", {.status = "02E", .message = "Prazo de estorno expirado"}); },
         true, true},
        {"close during the countdown after phase 1",
         [&] {
             onSleep = [&](const base::AbortSignal& abort) {
                 QMetaObject::invokeMethod(window.get(), [&] { window->close(); });
                 abort.Sleep(std::chrono::seconds(60));
             };
         },
         true, false},
        {"all approved", [] {}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.path() / "runs");
        onSleep = nullptr;
        Start();
        c.arrange();
        Run();
        const std::string record = OnlyRecord(folder.path() / "runs");
        // The box's report can be made again from the facts its record keeps.
        if (c.boxShown) {
            auto facts = quintaro::RecordFactsOf(record);
            ASSERT_TRUE(facts.has_value()) << record;
            facts->recordPath = OnlyFile(folder.path() / "runs").string();
            ASSERT_FALSE(boxExtras.empty());
            EXPECT_EQ(quintaro::SupportReport(*facts), boxExtras.back().supportReport);
        }
        if (!c.open) {
            EXPECT_THAT(record, testing::Not(HasSubstr("Autorização não estornada")));
            for (const quintaro::BoxExtras& extras : boxExtras) EXPECT_THAT(extras.informative, testing::Not(HasSubstr(granted)));
            continue;
        }
        EXPECT_THAT(record, AllOf(HasSubstr(recordLines), HasSubstr(granted)));
        if (!c.boxShown) {
            EXPECT_TRUE(log.empty());
            EXPECT_EQ(OperationsReceived(), FirstOperations(1));
            continue;
        }
        ASSERT_EQ(boxExtras.size(), 1u);
        EXPECT_THAT(boxExtras[0].informative,
                    AllOf(HasSubstr(granted), HasSubstr("quintaro-cli estornar --registro '" + (folder.path() / "runs").string())));
    }
}

TEST_F(RunAgainstAuthorizer, TheBoxOfAStoppedRunReversesItsAuthorizationWhenAsked)
{
    // Phase 4's request in a whole run, which the reversal must repeat.
    Start();
    Run();
    ASSERT_EQ(OperationsReceived(), kOperations);
    const std::string phase4 = authorizer->Raw().back().body;

    const struct {
        const char* name;
        std::optional<Answer> reversal;  // the authorizer's answer to it; else an approval
        const char* status;
        std::vector<std::string> boxes;
    } cases[] = {
        {"approved", std::nullopt, "Extorno Aprovado", {"message: Autorização não encontrada"}},
        {"refused", Answer{.status = "02E", .message = "Prazo de estorno expirado"}, "Falha no Extorno",
         {"message: Autorização não encontrada", "message: Prazo de estorno expirado"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        authorizer->Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"});
        if (c.reversal) authorizer->Script("executarEstorno", *c.reversal);
        Run();
        ASSERT_EQ(boxExtras.size(), 1u);
        EXPECT_EQ(boxExtras[0].actionCaption, "Estornar a autorização " + std::string(testsupport::kNuAutorizacao));
        EXPECT_THAT(boxExtras[0].informative, HasSubstr("clique em \"Estornar a autorização "));
        // The reversal sends the CNPJ phase 1 sent, whatever the field holds now.
        window->cnpjEdit.SetText("98.765.432/0001-98");
        boxExtras[0].action();
        ASSERT_TRUE(window->RunInProgress());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000)) << "the reversal never ended";
        EXPECT_EQ(OperationsReceived(),
                  (std::vector<std::string>{"executarSolicitacao", "confirmarAutorizacao", "executarEstorno"}));
        EXPECT_EQ(authorizer->Raw().back().body, phase4);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(log, c.boxes);
        EXPECT_TRUE(window->isVisible());
    }
}

TEST_F(RunAgainstAuthorizer, ClosingTheWindowDuringTheReversalAbortsIt)
{
    testsupport::TlsServer silent;
    testsupport::Reply never;
    never.mode = testsupport::Reply::Mode::NeverAnswer;
    silent.Enqueue(never);
    Start();
    authorizer->Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"});
    Run();
    ASSERT_EQ(boxExtras.size(), 1u);
    fs::remove_all(folder.path() / "runs");
    addressOfCall[3] = silent.Url("/farmaciapopular-autorizador/services/ServicoSolicitacaoWS");
    boxExtras[0].action();
    ASSERT_TRUE(QTest::qWaitFor([&] { return silent.Requests().size() == 1; }, 60000)) << "the reversal was never sent";
    // The close waits for the call it aborts, long before the call's own time-out.
    window->close();
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_FALSE(window->isVisible());
    // The reversal's record says it was interrupted and the authorization is still open.
    const std::string record = OnlyRecord(folder.path() / "runs");
    EXPECT_THAT(record, HasSubstr("Resultado: interrompido na fase 4"));
    EXPECT_THAT(record, HasSubstr("Autorização não estornada: " + std::string(testsupport::kNuAutorizacao)));
}
