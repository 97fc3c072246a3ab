// What a run that stops after phase 1 leaves open at the authorizer, and
// how quintaro-cli undoes it: the report of the open authorization (JSON,
// record), `estornar` from the number or from the run's record, sending the
// request phase 4 sends byte for byte, `run --estornar-se-parar`, and the
// consent --producao needs. The real program against the loopback
// authorizer; the runs of a stage go side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/refusing_port.h"
#include "tests/support/tls_server.h"

namespace {

using namespace clitest;
using testing::HasSubstr;
using testing::Not;
using testsupport::Answer;
using testsupport::AuthorizerServer;
namespace fs = std::filesystem;

const std::string kAuthorization(testsupport::kNuAutorizacao);
// The first medicine, run's default.
constexpr char kBarcode[] = "7899095201484";

QJsonObject Json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

std::vector<std::string> Operations(const AuthorizerServer& authorizer)
{
    std::vector<std::string> operations;
    for (const auto& request : authorizer.Requests()) operations.push_back(request.operation);
    return operations;
}

// One child of a stage: its own folders, authorizer and record.
struct Child {
    PortableCopy copy;
    testsupport::TempDir keys;
    AuthorizerServer authorizer;
    fs::path record = keys.path() / "registro.txt";
    std::unique_ptr<CliChild> child;
    int exitCode = -1;

    std::string Record() const { return ReadFile(record); }
    QJsonObject Report() const { return Json(child->Out()); }
    // The body of the last request that reached the authorizer.
    std::string LastBody() const
    {
        const auto raw = authorizer.Raw();
        return raw.empty() ? std::string() : raw.back().body;
    }
};

class CliReversal : public CliEndToEnd {
protected:
    // Starts a child with "command --endpoint ... --ca-file ... args".
    Child& Start(const std::string& command, std::vector<std::string> args,
                 const std::function<void(AuthorizerServer&)>& script = {})
    {
        Child& c = *children.emplace_back(std::make_unique<Child>());
        if (script) script(c.authorizer);
        std::vector<std::string> line = RunAt(c.authorizer.Url());
        line[0] = command;
        line = Concat(line, {"--transcript", c.record.string()});
        c.child = std::make_unique<CliChild>(c.copy, c.keys.path(), Concat(line, args), PasswordEnvironment());
        return c;
    }
    void WaitAll()
    {
        for (auto& c : children)
            if (c->exitCode < 0) c->exitCode = c->child->Wait();
    }

    static std::vector<std::string> Seller() { return {"--login", kLogin, "--cpf-vendedor", kSellerCpf}; }

    // Its report and record name the authorization phase 1 was granted as
    // open, and say how to reverse it.
    static void ExpectOpen(const Child& c)
    {
        const QJsonObject open = c.Report()["unreversed_authorization"].toObject();
        EXPECT_EQ(open["authorization"].toString().toStdString(), kAuthorization);
        EXPECT_EQ(open["cnpj"].toString().toStdString(), kCnpjDigits);
        EXPECT_EQ(open["barcode"].toString().toStdString(), kBarcode);
        EXPECT_EQ(open["environment"].toString().toStdString(), "homologation");
        EXPECT_THAT(open["granted_at"].toString().toStdString(), testing::MatchesRegex("20..-..-..T..:..:..Z"));
        EXPECT_THAT(c.Record(), HasSubstr("Autorização não estornada: " + kAuthorization + "\nCNPJ: " + kCnpjDigits +
                                          "\nCódigo de barras: " + kBarcode + "\nAmbiente: homologation\n"));
        EXPECT_THAT(c.Record(), HasSubstr("quintaro-cli estornar --registro '" + c.record.string() + "'"));
    }

    std::vector<std::unique_ptr<Child>> children;
};

TEST_F(CliReversal, AStoppedRunReportsItsOpenAuthorizationAndEstornarSendsPhase4sRequest)
{
    // Stage one: runs that stop, and one that goes through for phase 4's request.
    Child& approved = Start("run", Concat(TypedFields(), {"--json"}));
    Child& refused = Start("run", Concat(TypedFields(), {"--json"}), [](AuthorizerServer& a) {
        a.Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"});
    });
    Child& fault = Start("run", Concat(TypedFields(), {"--json"}), [](AuthorizerServer& a) {
        a.Script("confirmarRecebimento", Answer::Fault(500, "AutorizadorException: falhou"));
    });
    Child& reversedOnStop = Start("run", Concat(TypedFields(), {"--json", "--estornar-se-parar"}), [](AuthorizerServer& a) {
        a.Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"});
    });
    Child& interrupted = Start("run", Concat(TypedFields(), {"--json"}));
    // SIGINT in the countdown after phase 2.
    ASSERT_TRUE(CliChild::WaitFor([&] {
        return interrupted.child->Err().find("Autorização Aprovada\nAguardando 5 segundos") != std::string::npos;
    })) << interrupted.child->Err();
    interrupted.child->Signal(SIGINT);
    WaitAll();

    EXPECT_EQ(approved.exitCode, 0);
    ASSERT_EQ(Operations(approved.authorizer).back(), "executarEstorno");
    const std::string phase4 = approved.LastBody();
    EXPECT_FALSE(approved.Report().contains("unreversed_authorization"));
    EXPECT_THAT(approved.Record(), HasSubstr("Autorização estornada: " + kAuthorization + "\n"));

    EXPECT_EQ(refused.exitCode, 1);
    ExpectOpen(refused);
    EXPECT_THAT(refused.Report()["explanation"].toString().toStdString(), Not(HasSubstr("estornada")));
    EXPECT_EQ(fault.exitCode, 2);
    ExpectOpen(fault);
    EXPECT_EQ(interrupted.exitCode, 130);
    ExpectOpen(interrupted);
    EXPECT_EQ(Operations(interrupted.authorizer),
              (std::vector<std::string>{"executarSolicitacao", "confirmarAutorizacao"}));

    // The run's exit status, the reversal's result beside it.
    EXPECT_EQ(reversedOnStop.exitCode, 1);
    EXPECT_EQ(Operations(reversedOnStop.authorizer),
              (std::vector<std::string>{"executarSolicitacao", "confirmarAutorizacao", "executarEstorno"}));
    EXPECT_EQ(reversedOnStop.LastBody(), phase4);
    EXPECT_EQ(reversedOnStop.Report()["result"].toString(), "refused");
    EXPECT_EQ(reversedOnStop.Report()["reversal"].toObject()["result"].toString(), "approved");
    EXPECT_FALSE(reversedOnStop.Report().contains("unreversed_authorization"));

    // Stage two: the reversal, from the number and from each kind of record,
    // and what must send nothing.
    const fs::path jsonRecord = refused.keys.path() / "relatorio.json";
    std::ofstream(jsonRecord) << refused.child->Out();
    const fs::path truncated = refused.keys.path() / "cortado.txt";
    const std::string whole = refused.Record();
    // Cut within the keys phase 1's grant wrote, before they say it all.
    std::ofstream(truncated) << whole.substr(0, whole.find("\nunreversed_barcode: "));
    const fs::path notARecord = refused.keys.path() / "outro.txt";
    std::ofstream(notARecord) << "[DadosSolicitacao]\nCNPJ=12.345.678/0001-95\n";
    const fs::path production = refused.keys.path() / "producao.json";
    {
        QJsonObject report = Json(refused.child->Out());
        QJsonObject open = report["unreversed_authorization"].toObject();
        open["environment"] = "production";
        report["unreversed_authorization"] = open;
        std::ofstream(production) << QJsonDocument(report).toJson().toStdString();
    }

    const struct {
        const char* name;
        std::vector<std::string> args;
        std::function<void(AuthorizerServer&)> script;
        int exitCode;
        const char* says;  // on standard error, for a usage error
    } cases[] = {
        {"the number and the medicine", Concat(TypedFields(), {"--autorizacao", kAuthorization, "--medicamento", "1"}),
         {}, 0, nullptr},
        {"the number and the barcode", Concat(TypedFields(), {"--autorizacao", kAuthorization, "--codigo-barras", kBarcode}),
         {}, 0, nullptr},
        {"the run's record", Concat(Seller(), {"--registro", refused.record.string()}), {}, 0, nullptr},
        {"the run's JSON report", Concat(Seller(), {"--registro", jsonRecord.string()}), {}, 0, nullptr},
        {"the record of a run interrupted by a signal", Concat(Seller(), {"--registro", interrupted.record.string()}), {},
         0, nullptr},
        {"a number the service does not know",
         Concat(TypedFields(), {"--autorizacao", "1", "--medicamento", "1"}),
         [](AuthorizerServer& a) { a.Script("executarEstorno", {.status = "03E", .message = "Autorização inexistente"}); },
         1, nullptr},
        {"a record whose run reversed it", Concat(Seller(), {"--registro", reversedOnStop.record.string()}), {}, 64,
         "já foi estornada"},
        {"the record of an approved run", Concat(Seller(), {"--registro", approved.record.string()}), {}, 64,
         "já foi estornada"},
        {"a record cut short", Concat(Seller(), {"--registro", truncated.string()}), {}, 64, "incompleto"},
        {"a file that is no record", Concat(Seller(), {"--registro", notARecord.string()}), {}, 64,
         "não é um registro"},
        {"a record of the other environment", Concat(Seller(), {"--registro", production.string()}), {}, 64,
         "--producao"},
        {"a record and a number", Concat(Seller(), {"--registro", refused.record.string(), "--autorizacao", "1"}), {}, 64,
         "--registro"},
        {"nothing to reverse", TypedFields(), {}, 64, "--registro"},
    };
    std::vector<Child*> reversals;
    for (const auto& c : cases) reversals.push_back(&Start("estornar", Concat(c.args, {"--json"}), c.script));
    WaitAll();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const Child& ran = *reversals[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ran.exitCode, c.exitCode) << ran.child->Err();
        ExpectNoPassword("standard output", ran.child->Out());
        ExpectNoPassword("standard error", ran.child->Err());
        if (c.says) {
            EXPECT_THAT(ran.child->Err(), HasSubstr(c.says));
            EXPECT_EQ(ran.authorizer.Connections(), 0);
            EXPECT_FALSE(fs::exists(ran.record));
            continue;
        }
        ASSERT_EQ(Operations(ran.authorizer), std::vector<std::string>{"executarEstorno"});
        const QJsonObject report = ran.Report();
        EXPECT_EQ(report["operation"].toString(), "executarEstorno");
        EXPECT_EQ(report["phase"].toInt(), 4);
        if (c.exitCode == 1) {
            EXPECT_EQ(report["message"].toString().toStdString(), "Autorização inexistente");
            // A refused reversal is not sent again: it goes to the service's support.
            EXPECT_THAT(ran.Record(), HasSubstr("o mesmo pedido seria recusado de novo"));
            EXPECT_THAT(ran.Record(), Not(HasSubstr("estornar --")));
            EXPECT_EQ(report["unreversed_authorization"].toObject()["authorization"].toString(), "1");
            continue;
        }
        EXPECT_EQ(ran.LastBody(), phase4);
        EXPECT_EQ(report["result"].toString(), "approved");
        EXPECT_FALSE(report.contains("unreversed_authorization"));
        ExpectNoPassword("the record", ran.Record());
        EXPECT_THAT(ran.Record(), HasSubstr("Autorização estornada: " + kAuthorization + "\n"));
    }
}

TEST_F(CliReversal, ProductionWithoutConsentSendsNothing)
{
    // No terminal to ask: the consent must come with the command line.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"run", "--producao"},
          std::vector<std::string>{"estornar", "--producao", "--autorizacao", "1", "--medicamento", "1"}}) {
        SCOPED_TRACE(args[0]);
        PortableCopy copy;
        testsupport::TempDir keys;
        CliChild child(copy, keys.path(), Concat(args, TypedFields()), PasswordEnvironment());
        EXPECT_EQ(child.Wait(), 64);
        EXPECT_THAT(child.Err(), HasSubstr("venda real"));
        EXPECT_THAT(child.Err(), HasSubstr("--confirmar-producao"));
        EXPECT_EQ(child.Out(), "");
        EXPECT_FALSE(fs::exists(keys.path() / "state"));
    }
}

TEST_F(CliReversal, SigintDuringTheReversalAbortsItAndLeavesTheAuthorizationOpen)
{
    testsupport::TlsServer silent;
    testsupport::Reply never;
    never.mode = testsupport::Reply::Mode::NeverAnswer;
    silent.Enqueue(never);
    PortableCopy copy;
    testsupport::TempDir keys;
    std::vector<std::string> line = RunAt(silent.Url("/farmaciapopular-autorizador/services/ServicoSolicitacaoWS"));
    line[0] = "estornar";
    CliChild child(copy, keys.path(),
                   Concat(line, Concat(TypedFields(), {"--autorizacao", kAuthorization, "--medicamento", "1", "--json"})),
                   PasswordEnvironment());
    ASSERT_TRUE(CliChild::WaitFor([&] { return silent.Requests().size() == 1; })) << child.Err();
    child.Signal(SIGINT);
    // Well before the call's own time-out of a minute.
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 130);
    const QJsonObject report = Json(child.Out());
    EXPECT_EQ(report["result"].toString(), "aborted");
    EXPECT_EQ(report["operation"].toString(), "executarEstorno");
    EXPECT_EQ(report["unreversed_authorization"].toObject()["authorization"].toString().toStdString(), kAuthorization);
}

// A local trial's sale lives only in the stand-in it started, and goes with
// it: however the trial stops after phase 1, nothing offers a reversal, and
// estornar refuses its record without sending anything.
TEST_F(CliReversal, ALocalTrialLeavesNothingToReverseAndEstornarSendsNothing)
{
    const auto trial = [this](const std::string& scenario, std::vector<std::string> more) -> Child& {
        Child& c = *children.emplace_back(std::make_unique<Child>());
        std::vector<std::string> args = {"run", "--autorizador-local", "--transcript", c.record.string()};
        if (!scenario.empty()) {
            std::ofstream(c.keys.path() / "cenario") << scenario;
            args = Concat(args, {"--cenario", (c.keys.path() / "cenario").string()});
        }
        c.child = std::make_unique<CliChild>(c.copy, c.keys.path(), Concat(args, more), PasswordEnvironment());
        return c;
    };
    Child& refused = trial("confirmarAutorizacao recusar 99A \"Autorização não encontrada\"\n", {"--relatorio"});
    Child& fault = trial("confirmarRecebimento falhar \"Falha de teste\"\n", {"--json"});
    Child& interrupted = trial("", {"--json"});
    ASSERT_TRUE(CliChild::WaitFor([&] {
        return interrupted.child->Err().find("Solicitação Aprovada\nAguardando 5 segundos") != std::string::npos;
    })) << interrupted.child->Err();
    interrupted.child->Signal(SIGINT);
    WaitAll();

    EXPECT_EQ(refused.exitCode, 1) << refused.child->Err();
    const std::string summary = refused.child->Out();
    EXPECT_THAT(summary, testing::StartsWith("A fase 2 de 4, confirmação da autorização, foi recusada pelo "
                                             "autorizador local.\n"));
    EXPECT_EQ(fault.exitCode, 2) << fault.child->Err();
    EXPECT_THAT(fault.Report()["headline"].toString().toStdString(), HasSubstr("pelo autorizador local"));
    EXPECT_EQ(interrupted.exitCode, 130) << interrupted.child->Err();
    EXPECT_THAT(summary, HasSubstr("não há o que estornar"));
    // Each names the scenario's line that answered.
    EXPECT_THAT(summary, HasSubstr("recusou a fase 2, como manda a linha 1 do cenário dele (--cenario);"));
    EXPECT_THAT(fault.Report()["explanation"].toString().toStdString(),
                HasSubstr("como manda a linha 1 do cenário dele (--cenario)"));
    // --relatorio: the report for support follows, naming the trial as such.
    for (const char* line : {"\nRelatório do teste do Quintaro\nPrograma: quintaro-cli ", "\nBibliotecas: libcurl ",
                             "\nAmbiente: autorizador local\n", "\nLogin: farmacia.teste\n",
                             "\n  fase 2 de 4, confirmação da autorização (confirmarAutorizacao): ",
                             "\nRegistro do teste: "})
        EXPECT_THAT(summary, HasSubstr(line));
    // The trial pharmacy's passwords, which the run sent, are in none of it.
    EXPECT_THAT(summary, Not(HasSubstr("senha-da-farmacia")));
    EXPECT_THAT(summary, Not(HasSubstr("senha-do-vendedor")));
    for (const std::string& text : {summary, fault.Report()["explanation"].toString().toStdString()})
        EXPECT_THAT(text, Not(HasSubstr("suporte do serviço"))) << text;
    for (const Child* c : {&refused, &fault, &interrupted}) {
        if (c != &refused) {
            const QJsonObject open = c->Report()["unreversed_authorization"].toObject();
            EXPECT_EQ(open["environment"].toString(), "local") << c->child->Out();
        }
        // The summary and the record say it; the JSON names the environment.
        EXPECT_THAT(c->Record(), HasSubstr("não há o que estornar"));
        for (const std::string& text : {c->child->Out(), c->Record()}) {
            EXPECT_THAT(text, Not(HasSubstr("estornar --")));
            EXPECT_THAT(text, Not(HasSubstr("Estorne-a")));
            EXPECT_THAT(text, Not(HasSubstr("homologação")));
        }
        EXPECT_THAT(c->Record(), HasSubstr("\nAmbiente: local\n"));
        // Its head says where the calls went, and the libraries they went through.
        EXPECT_THAT(c->Record(), HasSubstr("\nAmbiente do teste: autorizador local\n"));
        EXPECT_THAT(c->Record(), HasSubstr("\nBibliotecas: libcurl "));
        // And as whom: the pharmacy's CNPJ and login, before the first status.
        const std::string head = c->Record().substr(0, c->Record().find("\nInício: "));
        EXPECT_THAT(head, HasSubstr("\nCNPJ da farmácia: "));
        EXPECT_THAT(head, HasSubstr("\nLogin da farmácia: farmacia.teste"));
    }

    // relatorio makes the same report again from the record's facts; without
    // --registro, from the newest record in the runs folder.
    const std::string refusedReport = summary.substr(summary.find("Relatório do teste do Quintaro\n"));
    const fs::path runs = interrupted.keys.path() / "state" / "quintaro" / "runs";
    const fs::path newest = runs / "2026-12-18_09-00-00.000.txt";
    const fs::path noFacts = interrupted.keys.path() / "sem-fatos.txt";
    const std::string cut = refused.Record();
    std::ofstream(noFacts) << cut.substr(0, cut.rfind("\nFatos do teste"));
    {
        const struct {
            const char* what;
            std::vector<std::string> args;
            std::function<void()> before;
            int exitCode;
            std::string out;  // all of it, or for an error what standard error says
        } cases[] = {
            {"a refusal's record", {"--registro", refused.record.string()}, {}, 0, refusedReport},
            {"no record yet", {}, {}, 66, "nenhum registro de teste em " + runs.string()},
            {"a record without its facts", {"--registro", noFacts.string()}, {}, 65, "não traz os fatos do teste"},
            {"the newest record",
             {},
             [&] {
                 fs::create_directories(runs);
                 fs::copy_file(fault.record, runs / "2026-12-18_08-00-00.000.txt");
                 fs::copy_file(refused.record, newest);
             },
             0, ""},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.before) c.before();
            CliChild report(interrupted.copy, interrupted.keys.path(), Concat({"relatorio"}, c.args), {});
            EXPECT_EQ(report.Wait(), c.exitCode) << report.Err();
            if (c.exitCode != 0) EXPECT_THAT(report.Err(), HasSubstr(c.out));
            else if (!c.out.empty()) EXPECT_EQ(report.Out(), c.out);
            else {
                // The refusal's, named with the path it was read from.
                EXPECT_THAT(report.Out(), HasSubstr("\nTipo de falha: service_refusal\n"));
                EXPECT_THAT(report.Out(), testing::EndsWith("\nRegistro do teste: " + newest.string() + "\n"));
            }
        }
    }

    const fs::path jsonRecord = fault.keys.path() / "relatorio.json";
    std::ofstream(jsonRecord) << fault.child->Out();
    std::vector<Child*> reversals;
    for (const fs::path& record : {refused.record, fault.record, interrupted.record, jsonRecord})
        reversals.push_back(&Start("estornar", Concat(Seller(), {"--registro", record.string()})));
    WaitAll();
    for (const Child* ran : reversals) {
        SCOPED_TRACE(ran->child->Err());
        EXPECT_EQ(ran->exitCode, 64);
        EXPECT_THAT(ran->child->Err(), HasSubstr("autorizador local"));
        EXPECT_EQ(ran->authorizer.Connections(), 0);
        EXPECT_FALSE(fs::exists(ran->record));
    }
}

// A run sent to an address of its own (--endpoint) left its sale there, not at
// the service: its record says where, its advice carries the address, and
// estornar without an address refuses the record rather than send the
// reversal to the service's host.
TEST_F(CliReversal, ASaleLeftAtAGivenAddressIsNotReversedAtTheService)
{
    Child& refused = Start("run", Concat(TypedFields(), {"--json"}), [](AuthorizerServer& a) {
        a.Script("confirmarAutorizacao", {.status = "99A", .message = "Autorização não encontrada"});
    });
    WaitAll();
    ASSERT_EQ(refused.exitCode, 1) << refused.child->Err();
    const std::string address = refused.authorizer.Url();
    EXPECT_EQ(refused.Report()["unreversed_authorization"].toObject()["address"].toString().toStdString(), address);
    EXPECT_THAT(refused.Record(), HasSubstr("\nEndereço: " + address + "\n"));
    EXPECT_THAT(refused.Record(), HasSubstr("no servidor " + address));
    EXPECT_THAT(refused.Record(), HasSubstr("--endpoint '" + address + "'"));
    const fs::path jsonRecord = refused.keys.path() / "relatorio.json";
    std::ofstream(jsonRecord) << refused.child->Out();

    // Should it send anyway, the proxy it is given refuses: nothing leaves
    // this machine.
    testsupport::RefusingPort refusing;
    for (const fs::path& record : {refused.record, jsonRecord}) {
        SCOPED_TRACE(record.string());
        PortableCopy copy;
        testsupport::TempDir keys;
        CliChild child(copy, keys.path(), Concat({"estornar", "--registro", record.string()}, Seller()),
                       Concat(PasswordEnvironment(), {"https_proxy=" + refusing.Url(), "no_proxy="}));
        EXPECT_EQ(child.Wait(), 64);
        EXPECT_THAT(child.Err(), HasSubstr("não no serviço Farmácia Popular"));
        EXPECT_THAT(child.Err(), HasSubstr("--endpoint " + address));
        EXPECT_EQ(child.Out(), "");
    }
}

} // namespace

// A record names what reversing needs from the moment phase 1 is granted, as
// keys: one cut short by a program that ended mid-run is reversed from them.
// Records written before the keys were kept (one ending with the report's
// facts alone, one older still with none) are read by their lines' labels.
TEST_F(CliReversal, EveryFormOfRecordIsReversedFromItsFile)
{
    Child& killed = Start("run", TypedFields());
    ASSERT_TRUE(CliChild::WaitFor([&] { return killed.Record().find("\nunreversed_address: ") != std::string::npos; }))
        << killed.child->Err();
    killed.child->Signal(SIGKILL);
    WaitAll();
    ASSERT_EQ(killed.exitCode, 128 + SIGKILL) << "the run ended before it was killed";
    ASSERT_THAT(killed.Record(), Not(HasSubstr("\nResultado: ")));

    const std::string old = ReadFile(fs::path(QUINTARO_TEST_DATA) / "records" / "stopped_run.txt");
    ASSERT_THAT(old, HasSubstr("\nunreversed: 2026000000000001\n"));
    const fs::path withFacts = killed.keys.path() / "com-fatos.txt";
    const fs::path withoutFacts = killed.keys.path() / "sem-fatos.txt";
    std::ofstream(withFacts) << old;
    std::ofstream(withoutFacts) << old.substr(0, old.rfind("\nFatos do teste"));
    const struct {
        const char* what;
        fs::path record;
        std::string authorization;
        std::string cnpj;
    } cases[] = {
        {"a run killed after phase 1", killed.record, kAuthorization, kCnpjDigits},
        {"one ending with the report's facts", withFacts, "2026000000000001", "12345678000195"},
        {"one with no facts", withoutFacts, "2026000000000001", "12345678000195"},
    };
    std::vector<Child*> reversals;
    for (const auto& c : cases) reversals.push_back(&Start("estornar", Concat(Seller(), {"--registro", c.record.string()})));
    WaitAll();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const Child& ran = *reversals[i];
        EXPECT_EQ(ran.exitCode, 0) << ran.child->Err();
        EXPECT_EQ(Operations(ran.authorizer), std::vector<std::string>{"executarEstorno"});
        EXPECT_THAT(ran.LastBody(), HasSubstr(">" + cases[i].authorization + "<"));
        EXPECT_THAT(ran.LastBody(), HasSubstr(">" + cases[i].cnpj + "<"));
        EXPECT_THAT(ran.LastBody(), HasSubstr(">" + std::string(kBarcode) + "<"));
    }
}
