// quintaro-cli against the stand-in authorizer of standin/, each as the real
// program: run --autorizador-local, which starts one on threads of its own
// process, and quintaro-cli autorizador as a server of its own that a run is
// pointed at.
// Whole runs take 18 s of countdowns, so the runs of one test go side by
// side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "core/run/station_tool.h"
#include "standin/accounts.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/listener_nobody_accepts.h"

namespace {

using namespace clitest;
using testing::HasSubstr;
using testing::StartsWith;
namespace fs = std::filesystem;

const std::vector<std::string> kOperations = {"executarSolicitacao", "confirmarAutorizacao", "confirmarRecebimento",
                                              "executarEstorno"};

std::vector<std::string> StepOperations(const QJsonObject& json)
{
    std::vector<std::string> operations;
    for (const QJsonValue step : json["steps"].toArray())
        operations.push_back(step.toObject()["operation"].toString().toStdString());
    return operations;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fields of a call line: time, operation, CNPJ, authorization, result, duration.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

std::vector<std::string> FieldOfEach(const std::vector<std::string>& lines, std::size_t field)
{
    std::vector<std::string> values;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = Fields(line);
        values.push_back(field < fields.size() ? fields[field] : "(no field " + std::to_string(field) + ")");
    }
    return values;
}

void Write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every name under a folder, to see what a program left there.
std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error))
        names.push_back(fs::relative(it->path(), folder).string());
    return names;
}

// One run of quintaro-cli run --autorizador-local, in folders of its own.
struct TrialRun {
    PortableCopy copy;
    testsupport::TempDir keys;  // XDG_CONFIG_HOME, and XDG_STATE_HOME under it
    testsupport::TempDir temporary;  // TMPDIR
    testsupport::TempDir files;      // the scenario
    std::unique_ptr<CliChild> child;
    int exitCode = -1;
};

TEST_F(CliEndToEnd, ATrialRunPassesOrStopsWhereTheScenarioSays)
{
    const struct Case {
        const char* name;
        std::string scenario;  // empty: none
        bool stationTool;
        int exitCode;
        const char* result;
        int phase;
        std::string message;  // what the result's message holds
    } cases[] = {
        {"all four phases, the station tool's DNA", "", true, 0, "approved", 4, "Teste realizado com sucesso!!!"},
        {"all four phases without a station tool", "", false, 0, "approved", 4, "Teste realizado com sucesso!!!"},
        {"refused in phase 1", "executarSolicitacao recusar 05N \"Receita vencida\"\n", true, 1, "refused", 1,
         "Receita vencida"},
        {"refused in phase 2", "confirmarAutorizacao recusar 99A \"Autorização não encontrada\"\n", true, 1, "refused",
         2, "Autorização não encontrada"},
        {"refused in phase 3", "# the receipt only\nconfirmarRecebimento recusar 01R \"Cupom fiscal não confere\"\n", true,
         1, "refused", 3, "Cupom fiscal não confere"},
        {"refused in phase 4", "executarEstorno recusar 02E \"Prazo de estorno expirado\"\n", true, 1, "refused", 4,
         "Prazo de estorno expirado"},
    };
    std::vector<std::unique_ptr<TrialRun>> runs;
    for (const Case& c : cases) {
        auto& run = *runs.emplace_back(std::make_unique<TrialRun>());
        if (!c.stationTool) fs::remove(run.copy.Folder() / "gbasmsb.exe");
        std::vector<std::string> args = {"run", "--autorizador-local", "--json"};
        if (!c.scenario.empty()) {
            Write(run.files.path() / "cenario", c.scenario);
            args = Concat(args, {"--cenario", (run.files.path() / "cenario").string()});
        }
        // The passwords in the environment are not the trial's: they are not taken.
        run.child = std::make_unique<CliChild>(run.copy, run.keys.path(), args,
                                               Concat(PasswordEnvironment(), {"TMPDIR=" + run.temporary.path().string()}));
    }
    for (auto& run : runs) run->exitCode = run->child->Wait();

    const standin::TrialPharmacy& trial = standin::Trial();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        const TrialRun& run = *runs[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.child->Err();
        const QJsonObject json = OneJsonObject(run.child->Out());
        EXPECT_EQ(json["result"].toString().toStdString(), c.result);
        EXPECT_EQ(json["phase"].toInt(), c.phase);
        EXPECT_THAT(json["message"].toString().toStdString(), HasSubstr(c.message));
        EXPECT_EQ(StepOperations(json), std::vector<std::string>(kOperations.begin(), kOperations.begin() + c.phase));
        // The stand-in granted the authorization of phase 1: the year and a serial.
        if (c.phase > 1) {
            EXPECT_EQ(json["authorization"].toString().size(), 16) << run.child->Out();
        }
        EXPECT_THAT(run.child->Err(), StartsWith("Autorizador local em https://127.0.0.1:"));
        EXPECT_THAT(run.child->Err(), HasSubstr("/farmaciapopular-autorizador/services/ServicoSolicitacaoWS\n"));

        // The run sent the trial pharmacy's fields, as its record shows; the
        // station tool was asked when there was one.
        const std::string record = ReadFile(json["transcript"].toString().toStdString());
        EXPECT_THAT(record, HasSubstr(trial.accounts.pharmacyLogin));
        EXPECT_THAT(record, testing::Not(HasSubstr(trial.accounts.pharmacyPassword)));
        EXPECT_THAT(record, testing::Not(HasSubstr(trial.accounts.sellerPassword)));
        if (c.stationTool) {
            EXPECT_THAT(run.copy.ToolLog(), HasSubstr("--solicitacao\n"));
            EXPECT_THAT(record, HasSubstr("DNA|--solicitacao|"));
        } else {
            EXPECT_THAT(record, HasSubstr("gbasmsb.exe não encontrado em "));
            EXPECT_THAT(record, HasSubstr("DNA-ESTACAO-DE-TESTE"));
        }
        // Nothing left of the stand-in, and nothing of the user's settings
        // read or written: only the run's record.
        EXPECT_EQ(Names(run.temporary.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(run.copy.SettingsPath()));
        EXPECT_FALSE(fs::exists(run.keys.path() / "quintaro"));
        EXPECT_FALSE(fs::exists(run.keys.path() / "state" / "quintaro" / "autorizador"));
    }
}

// Says once a process opens a file, through inotify: the stand-in reads its
// scenario again on the first call after the file changed, once that call's
// request has been read, so the open says that the call is in flight.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& file) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (!fd_.IsOpen() || ::inotify_add_watch(fd_.Get(), file.c_str(), IN_OPEN) < 0)
            throw std::runtime_error("inotify");
    }
    bool WaitForOpen(std::chrono::seconds limit)
    {
        pollfd wait{fd_.Get(), POLLIN, 0};
        return ::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) == 1;
    }

private:
    quintaro::OwnedFd fd_;
};

// The announcement's lines: the address, the CA and how a client uses them.
struct Announced {
    std::string url;
    std::string caFile;
};

std::optional<Announced> WaitForAnnouncement(const CliChild& child)
{
    const std::string last = "Uma linha por chamada na saída padrão";
    if (!CliChild::WaitFor([&] { return child.Err().find(last) != std::string::npos; })) return std::nullopt;
    Announced announced;
    for (const std::string& line : Lines(child.Err())) {
        for (const auto& [prefix, into] : {std::pair<std::string, std::string*>{"Autorizador de teste em ", &announced.url},
                                           {"Autoridade (CA) em que o cliente deve confiar: ", &announced.caFile}})
            if (line.starts_with(prefix)) *into = line.substr(prefix.size());
    }
    return announced;
}

// A tool that fails shows what it wrote on standard error, in the summary,
// the JSON and the run's record; nothing is sent.
TEST_F(CliEndToEnd, AFailingStationToolsStandardErrorIsShown)
{
    TrialRun run;
    Write(run.copy.Folder() / "gbasmsb.exe", "#!/bin/sh\necho DNA-0A1B2C\necho 'licença vencida' >&2\nexit 3\n");
    fs::permissions(run.copy.Folder() / "gbasmsb.exe", fs::perms::owner_all);
    for (const bool json : {false, true}) {
        std::vector<std::string> args{"run", "--autorizador-local"};
        if (json) args.push_back("--json");
        CliChild child(run.copy, run.keys.path(), args, {"TMPDIR=" + run.temporary.path().string()});
        EXPECT_EQ(child.Wait(), 2) << child.Err();
        if (json) {
            const QJsonObject document = OneJsonObject(child.Out());
            EXPECT_EQ(document["tool_stderr"].toString().toStdString(), "licença vencida\n");
            EXPECT_THAT(ReadFile(document["transcript"].toString().toStdString()),
                        HasSubstr("Erro padrão da ferramenta da estação:\n    licença vencida\n"));
        } else {
            EXPECT_THAT(child.Out(), HasSubstr("Erro padrão da ferramenta da estação:\nlicença vencida\n"));
        }
    }
}

// The station tool pharmacies are given, a Windows program, runs through
// Wine with no wrapper: the DNA in the request is what it wrote on standard
// output, trimmed; its warning on standard error stays in the record.
TEST_F(CliEndToEnd, AWholeRunWithAWindowsStationToolPasses)
{
#ifndef QUINTARO_WINDOWS_TOOL_64
    GTEST_SKIP() << "no mingw-w64 cross compiler";
#else
    TrialRun run;
    fs::copy_file(QUINTARO_WINDOWS_TOOL_64, run.copy.Folder() / "gbasmsb.exe", fs::copy_options::overwrite_existing);
    const std::string data = (run.keys.path() / "data").string();
    run.child = std::make_unique<CliChild>(run.copy, run.keys.path(),
                                           std::vector<std::string>{"run", "--autorizador-local", "--json"},
                                           std::vector<std::string>{"TMPDIR=" + run.temporary.path().string(),
                                                                    "XDG_DATA_HOME=" + data});
    EXPECT_EQ(run.child->Wait(), 0) << run.child->Err();
    const QJsonObject json = OneJsonObject(run.child->Out());
    EXPECT_EQ(json["result"].toString().toStdString(), "approved");
    const std::string record = ReadFile(json["transcript"].toString().toStdString());
    // The tool names the first test buyer's CPF and its count of arguments.
    EXPECT_THAT(record, HasSubstr("<dnaEstacao xsi:type=\"xsd:string\">DNA-55555555393-7</dnaEstacao>"));
    EXPECT_THAT(record, HasSubstr("  Erro padrão:\n    aviso: licença vence em 10 dias"));
    EXPECT_THAT(run.child->Err(), HasSubstr(quintaro::kWinePreparationStatus));

    // diagnose sees the same tool, Wine and its prepared prefix (a name that
    // never resolves keeps it off the network).
    CliChild diagnose(run.copy, run.keys.path(),
                      {"diagnose", "--endpoint", "https://" + std::string(64, 'x') + ".invalid/servico"},
                      {"XDG_DATA_HOME=" + data});
    EXPECT_EQ(diagnose.Wait(), 2);
    EXPECT_THAT(diagnose.Out(), HasSubstr(", programa do Windows de 64 bits (procurada em "));
    EXPECT_THAT(diagnose.Out(), testing::ContainsRegex("  Wine: wine-[0-9.]+.*; pasta " + data + "/quintaro/wine pronta\n"));
    EXPECT_THAT(diagnose.Out(), HasSubstr("  DNA: DNA-55555555393-7 (em "));
    EXPECT_EQ(std::system(("WINEPREFIX='" + data + "/quintaro/wine' wineserver -w").c_str()), 0);
#endif
}

TEST_F(CliEndToEnd, TheStandInServesARunLogsEachCallAndEndsOnSigtermAfterTheCallInFlight)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::TempDir work;
    const fs::path scenario = work.path() / "cenario";
    Write(scenario, "# nada por enquanto\n");
    CliChild standIn(copy, keys.path(),
                     {"autorizador", "--escutar", "127.0.0.1:0", "--login", kLogin, "--cpf-vendedor", kSellerCpf,
                      "--cenario", scenario.string(), "--registro", (work.path() / "trocas").string()},
                     PasswordEnvironment());
    const std::optional<Announced> announced = WaitForAnnouncement(standIn);
    ASSERT_TRUE(announced) << standIn.Err();
    EXPECT_THAT(announced->url, testing::MatchesRegex("https://127\\.0\\.0\\.1:[0-9]+/farmaciapopular-autorizador/"
                                                      "services/ServicoSolicitacaoWS"));
    // Its own CA, kept in the state folder; the command a client needs, ready to copy.
    EXPECT_EQ(fs::path(announced->caFile).parent_path(), keys.path() / "state" / "quintaro" / "autorizador");
    EXPECT_THAT(standIn.Err(), HasSubstr("\n  quintaro-cli run --endpoint " + announced->url + " --ca-file " +
                                         announced->caFile + "\n"));
    const std::vector<std::string> runAt = {"run", "--endpoint", announced->url, "--ca-file", announced->caFile};

    // A whole run, its passwords in the environment as for any run.
    {
        PortableCopy client;
        testsupport::TempDir clientKeys;
        CliChild run(client, clientKeys.path(), Concat(runAt, Concat(TypedFields(), {"--json"})), PasswordEnvironment());
        EXPECT_EQ(run.Wait(), 0) << run.Err();
        const std::vector<std::string> lines = Lines(standIn.Out());
        ASSERT_EQ(lines.size(), 4u) << standIn.Out();
        EXPECT_EQ(FieldOfEach(lines, 1), kOperations);
        EXPECT_EQ(FieldOfEach(lines, 4), (std::vector<std::string>{"00S", "00A", "00R", "00E"}));
        EXPECT_EQ(FieldOfEach(lines, 2)[0], kCnpjDigits);
        EXPECT_EQ(FieldOfEach(lines, 3)[0], OneJsonObject(run.Out())["authorization"].toString().toStdString());
        // The exchanges, without the passwords.
        const std::vector<std::string> records = Names(work.path() / "trocas");
        EXPECT_EQ(records.size(), 4u);
        for (const std::string& name : records) ExpectNoPassword(name, ReadFile(work.path() / "trocas" / name));
        ExpectNoPassword("the stand-in's output", standIn.Out() + standIn.Err());
    }

    // A call held up by the scenario is in flight when SIGTERM comes: it is
    // answered, then the stand-in ends, and the run's next phase finds no one.
    Write(scenario, "executarSolicitacao atrasar 2s\n");
    OpenWatch reread(scenario);
    PortableCopy client;
    testsupport::TempDir clientKeys;
    CliChild run(client, clientKeys.path(), Concat(runAt, Concat(TypedFields(), {"--json"})), PasswordEnvironment());
    ASSERT_TRUE(reread.WaitForOpen(60s)) << "the call never reached the stand-in";
    standIn.Signal(SIGTERM);
    EXPECT_EQ(standIn.Wait(), 0) << standIn.Err();
    EXPECT_THAT(standIn.Err(), HasSubstr("\nEncerrando depois das chamadas em andamento...\n"));
    const std::vector<std::string> lines = Lines(standIn.Out());
    ASSERT_EQ(lines.size(), 5u) << standIn.Out();
    EXPECT_EQ(Fields(lines[4])[1], "executarSolicitacao");
    EXPECT_EQ(Fields(lines[4])[4], "00S");

    EXPECT_EQ(run.Wait(), 2) << run.Err();
    const QJsonObject json = OneJsonObject(run.Out());
    EXPECT_EQ(json["phase"].toInt(), 2);
    EXPECT_EQ(json["error_class"].toString().toStdString(), "connection_refused");
    EXPECT_EQ(json["unreversed_authorization"].toObject()["authorization"].toString(), QString::fromStdString(Fields(lines[4])[3]));
}

TEST_F(CliEndToEnd, ASecondSignalEndsTheStandInAtOnce)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::TempDir work;
    const fs::path scenario = work.path() / "cenario";
    Write(scenario, "# nada por enquanto\n");
    CliChild standIn(copy, keys.path(),
                     {"autorizador", "--escutar", "127.0.0.1:0", "--login", kLogin, "--cenario", scenario.string()},
                     PasswordEnvironment());
    const std::optional<Announced> announced = WaitForAnnouncement(standIn);
    ASSERT_TRUE(announced) << standIn.Err();
    // Longer than the stand-in waits for its calls in flight.
    Write(scenario, "* atrasar 5min\n");
    OpenWatch reread(scenario);
    PortableCopy client;
    testsupport::TempDir clientKeys;
    CliChild run(client, clientKeys.path(),
                 Concat({"run", "--endpoint", announced->url, "--ca-file", announced->caFile}, TypedFields()),
                 PasswordEnvironment());
    ASSERT_TRUE(reread.WaitForOpen(60s)) << "the call never reached the stand-in";
    standIn.Signal(SIGTERM);
    ASSERT_TRUE(CliChild::WaitFor([&] { return standIn.Err().find("Encerrando") != std::string::npos; }));
    standIn.Signal(SIGINT);
    EXPECT_EQ(standIn.Wait(), 128 + SIGINT);
    EXPECT_EQ(standIn.Out(), "");
}

TEST_F(CliEndToEnd, AStandInThatCannotServeAsAskedStartsNot)
{
    testsupport::ListenerNobodyAccepts taken;
    const std::string takenAddress = taken.Address("x").substr(std::string("x://").size());
    testsupport::TempDir work;
    Write(work.path() / "ruim", "executarSolicitacao recusar\n");
    const std::string noTerminal = ", e não há terminal para pedi-la";
    const struct {
        const char* name;
        std::vector<std::string> args;  // after "autorizador"
        std::vector<std::string> environment;
        int exitCode;
        testing::Matcher<const std::string&> err;
    } cases[] = {
        {"an address other machines reach, not asked for", {"--escutar", "0.0.0.0:0", "--login", "x"},
         PasswordEnvironment(), 64,
         testing::Eq("quintaro-cli: --escutar: o endereço não é só desta máquina (loopback); para atender a rede, "
                     "acrescente --permitir-rede\n")},
        {"a certificate without its key", {"--certificado", "/etc/hostname", "--login", "x"}, PasswordEnvironment(), 64,
         testing::Eq("quintaro-cli: --certificado e --chave vão juntos: o certificado do servidor e a chave dele\n")},
        {"an option of run", {"--json"}, PasswordEnvironment(), 64, testing::Eq("quintaro-cli: opção desconhecida: --json\n")},
        {"no login anywhere", {"--escutar", "127.0.0.1:0"}, PasswordEnvironment(), 64,
         testing::Eq("quintaro-cli: falta o login da farmácia que o autorizador aceita: informe --login (ou grave-o no "
                     "Quintaro.ini)\n")},
        {"no password and no terminal", {"--escutar", "127.0.0.1:0", "--login", "x"}, {}, 64,
         testing::Eq("quintaro-cli: falta a senha da farmácia: não está no Quintaro.ini nem em QUINTARO_SENHA_FARMACIA" +
                     noTerminal + "\n")},
        {"the port taken", {"--escutar", takenAddress, "--login", "x"}, PasswordEnvironment(), 2,
         testing::AllOf(StartsWith("quintaro-cli: "), HasSubstr(takenAddress))},
        {"a scenario with a line that is no rule", {"--escutar", "127.0.0.1:0", "--login", "x", "--cenario",
                                                    (work.path() / "ruim").string()},
         PasswordEnvironment(), 2, testing::AllOf(StartsWith("quintaro-cli: "), HasSubstr("linha 1"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PortableCopy copy;
        testsupport::TempDir keys;
        CliChild child(copy, keys.path(), Concat({"autorizador"}, c.args), c.environment);
        EXPECT_EQ(child.Wait(), c.exitCode);
        EXPECT_THAT(child.Err(), c.err);
        EXPECT_EQ(child.Out(), "");
        // A usage error starts nothing: not even the certificates are made.
        if (c.exitCode == 64) {
            EXPECT_FALSE(fs::exists(keys.path() / "state" / "quintaro" / "autorizador"));
        }
    }
}

} // namespace
