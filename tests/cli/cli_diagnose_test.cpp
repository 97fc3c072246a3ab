// quintaro-cli diagnose as it is run: the real program against servers on
// 127.0.0.1 pinned to TLS versions or showing certificates that fail in
// each way, a closed port, a name no resolver can even ask for, and proxies
// from the environment. Its JSON document, its lines, its exit status, and
// a SIGINT in the middle.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <chrono>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/connection_probe.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/listener_nobody_accepts.h"
#include "tests/support/refusing_port.h"
#include "tests/support/service_description.h"
#include "tests/support/tls_server.h"

namespace {

using namespace clitest;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;
using testsupport::Reply;
using testsupport::TestCert;
using testsupport::TlsServer;
using testsupport::TlsServerOptions;
using namespace std::chrono_literals;

using testsupport::kServicePath;
constexpr const char* kDescription = testsupport::kServiceDescription;
// No DNS message can carry a label of 64 bytes: the resolver fails before it
// would send anything (checked with strace: no socket but the local ones).
const std::string kNameNoResolverSends = std::string(64, 'x') + ".invalid";

// The words the JSON document uses for each TLS version, shortened so that a row of verdicts reads
// as a table: {R, R, A, R} means that only TLS 1.2 was accepted.
constexpr const char* A = "accepted";
constexpr const char* R = "refused";
constexpr const char* U = "untested";
using TlsVerdicts = std::array<const char*, 4>;  // TLS 1.0, 1.1, 1.2, 1.3

// Qt turns a value that is not an array into an empty one, so a null or missing field gives an
// empty list here, not an error.
std::vector<std::string> Strings(const QJsonValue& array)
{
    std::vector<std::string> strings;
    for (const QJsonValue value : array.toArray()) strings.push_back(value.toString().toStdString());
    return strings;
}

// An HTTP date is written in GMT whatever the machine's time zone, hence gmtime_r. With fromNow at
// 3600 s, a call made at 12:00:00 GMT gives a text ending in "13:00:00 GMT". The text is 29
// characters long, well within the buffer.
std::string HttpDate(std::chrono::seconds fromNow)
{
    const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + fromNow);
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// The service's description, with the server's clock this far from ours.
TlsServer::Handler Describing(std::chrono::seconds clockAhead)
{
    // The date is made when the request arrives, not when the handler is built, so the time the
    // child takes to start does not count as clock skew. The offset is captured by value because
    // the handler outlives this call.
    return [clockAhead](const testsupport::ReceivedRequest&) {
        Reply reply = Reply::Xml(kDescription);
        reply.headers.emplace_back("Date", HttpDate(clockAhead));
        return reply;
    };
}

// Leaving --json to the caller lets the same arguments serve the tests of the printed lines.
// Without the --ca-file option the program does not know the test CA, which is how one row below
// gets an untrusted certificate from a server that is otherwise in order.
std::vector<std::string> DiagnoseAt(const std::string& url, bool trustTestCa = true)
{
    std::vector<std::string> args = {"diagnose", "--endpoint", url};
    if (trustTestCa) args = Concat(args, {"--ca-file", testsupport::TestPki::Get().CaFile().string()});
    return args;
}

// Each row of the table starts its own server, if it has one, and runs the program from a new copy
// with a new key folder, so nothing carries over between rows. The checks common to all rows are
// in the loop; those that fit a single row are in its "more" function.
TEST_F(CliEndToEnd, DiagnoseSaysWhichPartFailsAndWhichBoxesToTick)
{
    testsupport::RefusingPort refusing;
    // "https://127.0.0.1:<port>/" as a proxy's address.
    const std::string proxy = "http://" + refusing.Url().substr(std::string_view("https://").size(),
                                                                 refusing.Url().size() - 1 - std::string_view("https://").size());

    // What the certificate object must say. The three are independent: an expired certificate can
    // still be trusted and name the right host, and a self-signed one can name the right host
    // without being trusted.
    struct Certificate {
        bool trusted;
        bool hostMatches;
        bool expired;
    };
    const Certificate good{true, true, false};
    const struct Case {
        const char* name;
        std::optional<TlsServerOptions> server;  // none: the address below
        std::string address;
        // False leaves the test CA out of the arguments, so that only the system's store can vouch
        // for the server.
        bool trustTestCa;
        std::vector<std::string> environment;
        TlsServer::Handler answer;  // the server's answer to the GET of its description
        int exitCode;
        TlsVerdicts tls;
        // The boxes the advice must name. Empty has two meanings here: no box is needed because
        // the default works, or no version could be tested; problem and tls tell them apart.
        std::vector<std::string> tick;
        const char* problem;  // null: none
        bool reachable;
        std::optional<Certificate> certificate;
        // May be empty, so the loop tests it before the call.
        std::function<void(const QJsonObject&)> more;
    } cases[] = {
        {"TLS 1.2 only", TlsServerOptions{.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION}, "", true, {},
         Describing(0s), 0, {R, R, A, R}, {"1.2"}, nullptr, true, good,
         [](const QJsonObject& json) {
             EXPECT_TRUE(json["service_description"].toBool());
             // The default of 99 makes a null or missing skew fail; a default of 0 would pass as a
             // perfect clock. The 2 seconds allow for a Date header that holds whole seconds and
             // for the time the exchange takes.
             EXPECT_LE(std::abs(json["clock_skew_seconds"].toInt(99)), 2);
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("pode ser alcançado com TLS 1.2"));
             EXPECT_FALSE(json["ciphers"].toObject()["1.2"].toString().isEmpty());
         }},
        {"TLS 1.3 only: no box", TlsServerOptions{.minVersion = TLS1_3_VERSION, .maxVersion = TLS1_3_VERSION}, "",
         true, {}, Describing(0s), 0, {R, R, R, A}, {}, nullptr, true, good,
         [](const QJsonObject& json) {
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("pode ser alcançado com TLS 1.3"));
             // An empty tick list still comes with a value for --tls, so the advice can be
             // followed on the command line too.
             EXPECT_EQ(json["tls_option"].toString(), "padrao");
         }},
        {"TLS 1.0 to 1.2, the server's clock an hour ahead",
         TlsServerOptions{.minVersion = TLS1_VERSION, .maxVersion = TLS1_2_VERSION}, "", true, {}, Describing(3600s), 0,
         {A, A, A, R}, {"1.2"}, nullptr, true, good,
         [](const QJsonObject& json) {
             // Positive means that the server is ahead: its handler adds 3600 s to the present
             // time. The skew is reported in the verdict but is not a problem, so the exit code
             // stays 0.
             EXPECT_NEAR(json["clock_skew_seconds"].toDouble(), 3600.0, 2.0);
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("difere 1 hora do servidor"));
         }},
        {"an expired certificate", TlsServerOptions{.cert = TestCert::Expired}, "", true, {}, Describing(0s), 2,
         {R, R, A, A}, {"1.2"}, "certificate_expired", true, Certificate{true, true, true},
         [](const QJsonObject& json) { EXPECT_EQ(json["certificate"].toObject()["days_left"].toInt(), -1); }},
        {"a certificate for another host", TlsServerOptions{.cert = TestCert::OtherHost}, "", true, {},
         Describing(0s), 2, {R, R, A, A}, {"1.2"}, "certificate_host", true, Certificate{true, false, false}, {}},
        {"a self-signed certificate", TlsServerOptions{.cert = TestCert::SelfSigned}, "", true, {}, Describing(0s), 2,
         {R, R, A, A}, {"1.2"}, "certificate_untrusted", true, Certificate{false, true, false}, {}},
        {"a CA the system store does not know", TlsServerOptions{}, "", false, {}, Describing(0s), 2, {R, R, A, A},
         {"1.2"}, "certificate_untrusted", true, Certificate{false, true, false}, {}},
        {"an address that does not describe the service", TlsServerOptions{}, "", true, {},
         [](const testsupport::ReceivedRequest&) { return Reply::Xml("<html>Bem-vindo</html>"); }, 0, {R, R, A, A},
         {"1.2"}, nullptr, true, good,
         [](const QJsonObject& json) {
             EXPECT_FALSE(json["service_description"].toBool());
             // This row's handler adds no Date header, so there is no server time to compare with.
             // Null says so, where 0 would claim that the clocks agree.
             EXPECT_TRUE(json["clock_skew_seconds"].isNull());
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("não devolveu a descrição do serviço"));
         }},
        {"a closed port", std::nullopt, refusing.Url(), true, {}, {}, 2, {U, U, U, U}, {}, "connection", false,
         std::nullopt,
         [](const QJsonObject& json) {
             // The name was resolved and only the connection failed. That places the fault in the
             // TCP step, and every later step counts as untested, not as refused.
             EXPECT_THAT(Strings(json["resolution"]), ElementsAre("127.0.0.1"));
             EXPECT_TRUE(json["tcp_ms"].isNull());
             EXPECT_TRUE(json["clock_skew_seconds"].isNull());
             EXPECT_FALSE(json["service_description"].toBool());
         }},
        {"a name that does not resolve", std::nullopt, "https://" + kNameNoResolverSends + "/servico", true, {}, {}, 2,
         {U, U, U, U}, {}, "resolution", false, std::nullopt,
         [](const QJsonObject& json) {
             EXPECT_TRUE(json["resolution"].toArray().isEmpty());
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("não foi encontrado"));
         }},
        {"a proxy that refuses connections", TlsServerOptions{}, "", true, {"https_proxy=" + proxy}, Describing(0s), 2,
         {U, U, U, U}, {}, "connection", false, std::nullopt,
         [&](const QJsonObject& json) {
             // With a proxy set, the connection to be made is the one to the proxy. Its refusal
             // leaves all TLS versions untested although the row's server is up, and the verdict
             // must name the proxy, not the service.
             EXPECT_EQ(json["proxy"].toString().toStdString(), proxy);
             EXPECT_THAT(Strings(json["resolution"]), ElementsAre("127.0.0.1"));
             EXPECT_THAT(json["verdict"].toString().toStdString(), HasSubstr("o proxy " + proxy));
         }},
        {"no_proxy names the host", TlsServerOptions{}, "", true, {"HTTPS_PROXY=" + proxy, "no_proxy=localhost,127.0.0.1"},
         Describing(0s), 0, {R, R, A, A}, {"1.2"}, nullptr, true, good,
         [](const QJsonObject& json) { EXPECT_TRUE(json["proxy"].isNull()); }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared outside the branch so that the server outlives the child and its recorded
        // requests can still be read at the end of the pass. It stays null for rows that bring
        // their own address.
        std::unique_ptr<TlsServer> server;
        std::string address = c.address;
        if (c.server) {
            server = std::make_unique<TlsServer>(*c.server);
            // Set before the child starts, so that the first request already finds its answer.
            server->Handle(c.answer);
            address = server->Url(kServicePath);
        }
        // A new copy has no settings file, so no CNPJ is saved, and its tool log starts empty. The
        // tool script appends to that log, so a copy shared between rows would mix their calls.
        PortableCopy copy;
        testsupport::TempDir keys;
        CliChild child(copy, keys.path(), Concat(DiagnoseAt(address, c.trustTestCa), {"--json"}), c.environment);
        EXPECT_EQ(child.Wait(), c.exitCode) << child.Err();
        const QJsonObject json = OneJsonObject(child.Out());

        EXPECT_EQ(json["endpoint"].toString().toStdString(), address);
        const QJsonObject tls = json["tls"].toObject();
        const char* versions[] = {"1.0", "1.1", "1.2", "1.3"};
        // TlsVerdicts and this list share one order, from 1.0 to 1.3. A version missing from the
        // JSON reads as an empty text and fails.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(tls[versions[i]].toString().toStdString(), c.tls[i]) << versions[i];
        EXPECT_EQ(Strings(json["tick"]), c.tick);
        if (c.problem) EXPECT_EQ(json["problem"].toString().toStdString(), c.problem);
        else EXPECT_TRUE(json["problem"].isNull()) << json["problem"].toString().toStdString();
        EXPECT_EQ(json["reachable"].toBool(), c.reachable);
        if (c.reachable) {
            // The default of -1 makes a null or missing time fail, while 0 ms is a fair result on
            // the loopback.
            EXPECT_GE(json["tcp_ms"].toInt(-1), 0);
        }
        EXPECT_FALSE(json["verdict"].toString().isEmpty());
        // Rows that set proxy variables check this field themselves.
        if (c.environment.empty()) {
            EXPECT_TRUE(json["proxy"].isNull());
        }

        if (!c.certificate) {
            // Without a handshake there was no certificate to look at, so the whole object is
            // null, not filled with false values.
            EXPECT_TRUE(json["certificate"].isNull());
        } else {
            const QJsonObject certificate = json["certificate"].toObject();
            EXPECT_EQ(certificate["trusted"].toBool(), c.certificate->trusted);
            EXPECT_EQ(certificate["host_matches"].toBool(), c.certificate->hostMatches);
            // The default of 0 fails both comparisons below, so a missing field cannot pass as
            // expired or as valid.
            const int daysLeft = certificate["days_left"].toInt(0);
            if (c.certificate->expired) EXPECT_LT(daysLeft, 0);
            else EXPECT_GT(daysLeft, 0);
            EXPECT_THAT(certificate["subject"].toString().toStdString(), HasSubstr("CN="));
            EXPECT_THAT(certificate["issuer"].toString().toStdString(), HasSubstr("CN="));
        }
        if (c.more) c.more(json);

        // The lines went to standard error, ending with the verdict and the boxes.
        EXPECT_THAT(child.Err(), HasSubstr("Veredito: " + json["verdict"].toString().toStdString() + ".\n"));
        // Every failing verdict says what to do next.
        if (c.exitCode != 0) {
            EXPECT_THAT(child.Err(), HasSubstr("Próximo passo: " + json["next_step"].toString().toStdString() + ".\n"));
        } else {
            // Follows the exit code: also the address that does not describe the service ends with
            // 0 and so gets no next step.
            EXPECT_TRUE(json["next_step"].isNull());
        }
        if (server) {
            // The description was asked for at most once, and nothing was posted.
            for (const auto& request : server->Requests()) {
                EXPECT_EQ(request.method, "GET");
                EXPECT_EQ(request.target, std::string(kServicePath) + "?wsdl");
                EXPECT_EQ(request.body, "");
            }
            // An upper bound, not an exact count: in the row with the refusing proxy the request
            // never reaches the server.
            EXPECT_LE(server->Requests().size(), 1u);
        }
        // The station tool was asked as phase 1 would ask it, for the first
        // test buyer (no CNPJ saved), and what it printed is reported; none
        // of it went to the service.
        EXPECT_THAT(copy.ToolLog(), testing::StartsWith("--solicitacao\n55555555393\n\n12349\nMG\n"));
        const QJsonObject station = json["station"].toObject();
        // The tool script joins its arguments with "|", so the empty third one, the CNPJ, shows as
        // "||" between 55555555393 and 12349. The text goes on after "MG|" with a last argument,
        // which this check leaves open.
        EXPECT_THAT(station["dna"].toString().toStdString(), testing::StartsWith("DNA|--solicitacao|55555555393||12349|MG|"));
        // The tool is a shell script here, so it has to be reported as a Linux program in spite of
        // its .exe name.
        EXPECT_EQ(station["kind"].toString().toStdString(), "linux");
        EXPECT_THAT(child.Err(), HasSubstr("Ferramenta da estação: " + (copy.Folder() / "gbasmsb.exe").string() +
                                           ", programa do Linux"));
    }
}

// The advice is what the window can do, and taken it works: quintaro-cli run
// with the --tls the diagnosis gave passes all four phases against the same
// server. The later phases offer every version, so they agree on the highest.
TEST_F(CliEndToEnd, DiagnoseAdvisesWhatTheWindowCanDoAndARunTakingItPasses)
{
    // The server that takes TLS 1.0 to 1.3 shows why there are two version fields: the advice is
    // box 1.2, so the first phase offers 1.2 alone and agrees on it, while the later phases offer
    // everything and reach 1.3. With a server limited to one version, both fields are that
    // version.
    const struct Case {
        const char* name;
        int minVersion, maxVersion;
        std::vector<std::string> tick;
        const char* tlsOption;
        const char* marque;
        const char* firstPhaseVersion;  // what the run's handshakes agree on
        const char* laterPhasesVersion;
    } cases[] = {
        {"TLS 1.3 only", TLS1_3_VERSION, TLS1_3_VERSION, {}, "padrao",
         "Marque: nenhuma caixa (desmarque todas: a janela deixa então a escolha à biblioteca TLS, que oferece TLS 1.2 "
         "e 1.3; no terminal: --tls padrao)",
         "TLS 1.3", "TLS 1.3"},
        {"TLS 1.0 only", TLS1_VERSION, TLS1_VERSION, {"1.0"}, "1.0",
         "Marque: só a caixa TLS 1.0 (no terminal: --tls 1.0)", "TLS 1.0", "TLS 1.0"},
        {"TLS 1.0 to 1.3", TLS1_VERSION, TLS1_3_VERSION, {"1.2"}, "1.2",
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)", "TLS 1.2", "TLS 1.3"},
        {"TLS 1.2 and 1.3", TLS1_2_VERSION, TLS1_3_VERSION, {"1.2"}, "1.2",
         "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)", "TLS 1.2", "TLS 1.3"},
    };

    // The pointers keep each object at one address while the vectors grow, so references taken in
    // the loop stay good. The runs are declared last and so destroyed first: a child still running
    // is killed before its server, its program folder and its key folder go away.
    std::vector<std::unique_ptr<testsupport::AuthorizerServer>> authorizers;
    std::vector<std::unique_ptr<PortableCopy>> copies;
    std::vector<std::unique_ptr<testsupport::TempDir>> keys;
    std::vector<std::unique_ptr<CliChild>> runs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& authorizer = *authorizers.emplace_back(std::make_unique<testsupport::AuthorizerServer>(
            TlsServerOptions{.minVersion = c.minVersion, .maxVersion = c.maxVersion}));
        auto& copy = *copies.emplace_back(std::make_unique<PortableCopy>());
        auto& keyFolder = *keys.emplace_back(std::make_unique<testsupport::TempDir>());
        CliChild diagnose(copy, keyFolder.path(), Concat(DiagnoseAt(authorizer.Url()), {"--json"}));
        // The diagnosis ends before the run starts from the same copy and key folder, so the two
        // never work there at the same time.
        EXPECT_EQ(diagnose.Wait(), 0) << diagnose.Err();
        const QJsonObject json = OneJsonObject(diagnose.Out());
        EXPECT_TRUE(json["problem"].isNull()) << json["verdict"].toString().toStdString();
        EXPECT_EQ(Strings(json["tick"]), c.tick);
        EXPECT_EQ(json["tls_option"].toString().toStdString(), c.tlsOption);
        // With --json the lines go to standard error, and the advice has to be the very last of
        // them.
        EXPECT_THAT(diagnose.Err(), testing::EndsWith(std::string(c.marque) + "\n"));

        // The runs, side by side: each takes the countdowns' 18 s.
        runs.push_back(std::make_unique<CliChild>(
            copy, keyFolder.path(),
            Concat(Concat(RunAt(authorizer.Url()), TypedFields()),
                   {"--tls", json["tls_option"].toString().toStdString(), "--json"}),
            PasswordEnvironment()));
    }
    // Waiting begins only once all four runs are under way, so their 18 s overlap; one after the
    // other they would take at least 72 s.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runs[i]->Wait(), 0) << runs[i]->Err();
        const QJsonObject json = OneJsonObject(runs[i]->Out());
        EXPECT_EQ(json["result"].toString(), "approved");
        std::vector<std::string> versions;
        for (const QJsonValue step : json["steps"].toArray())
            versions.push_back(step.toObject()["tls_version"].toString().toStdString());
        // ElementsAre also fixes the number of steps: exactly four, the first phase and three
        // later ones.
        EXPECT_THAT(versions, ElementsAre(c.firstPhaseVersion, c.laterPhasesVersion, c.laterPhasesVersion,
                                          c.laterPhasesVersion));
    }
}

// Without --json the lines go to standard output and standard error must stay empty, the reverse
// of the runs above. A server limited to TLS 1.2 makes both an accepted and a refused version
// appear.
TEST_F(CliEndToEnd, DiagnoseShowsALinePerCheckThenTheVerdict)
{
    TlsServer server({.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION});
    server.Handle(Describing(0s));
    PortableCopy copy;
    testsupport::TempDir keys;
    const std::string address = server.Url(kServicePath);
    CliChild child(copy, keys.path(), DiagnoseAt(address));
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(child.Err(), "");

    const std::string port = std::to_string(server.Port());
    std::vector<std::string> lines;
    std::string out = child.Out();
    // Each pass takes the text up to the next newline and removes it together with that newline.
    // "a\nb\n" leaves nothing behind, while "a\nb" would leave "b" in out, which the check after
    // the loop catches.
    for (std::size_t end; (end = out.find('\n')) != std::string::npos; out.erase(0, end + 1))
        lines.push_back(out.substr(0, end));
    EXPECT_EQ(out, "");  // every line ends
    // The variable parts: the time, the ciphers and the server's date.
    EXPECT_THAT(lines,
                ElementsAre("Diagnóstico de " + address, "1. Resolução do nome 127.0.0.1: OK, 127.0.0.1",
                            "2. Proxy: nenhum", MatchesRegex("3\\. Conexão TCP com 127\\.0\\.0\\.1:" + port + ": OK em [0-9]+ ms"),
                            MatchesRegex("4\\. TLS 1\\.0 sozinho: recusado \\(.*protocol.*\\)"),
                            MatchesRegex("4\\. TLS 1\\.1 sozinho: recusado \\(.*protocol.*\\)"),
                            MatchesRegex("4\\. TLS 1\\.2 sozinho: aceito \\([A-Z0-9-]+\\)"),
                            MatchesRegex("4\\. TLS 1\\.3 sozinho: recusado \\(.*protocol.*\\)"),
                            "5. Certificado: aceito; autoridade confiável: sim; nome 127.0.0.1: confere; vence em 29 "
                            "dias; CN=localhost,O=Quintaro tests, emitido por CN=Quintaro Test CA,O=Quintaro tests",
                            MatchesRegex("6\\. Relógio do servidor: (igual ao desta máquina|[12] segundos? (à frente|"
                                         "atrás) desta máquina) \\(Date: .* GMT\\)"),
                            "7. Descrição do serviço (?wsdl): OK, HTTP 200, nomeia ServicoSolicitacaoWS",
                            "Ferramenta da estação: " + (copy.Folder() / "gbasmsb.exe").string() +
                                ", programa do Linux (procurada em " + copy.Folder().string() + "/)",
                            MatchesRegex("  DNA: DNA\\|--solicitacao\\|55555555393\\|\\|12349\\|MG\\|[0-9/]+ \\(em [0-9]+ ms\\)"),
                            "Veredito: o serviço pode ser alcançado com TLS 1.2 e o certificado é aceito.",
                            "Marque: só a caixa TLS 1.2 (no terminal: --tls 1.2)"));
}

// Steps that could not run still get a line each, so the numbering stays 1 to 7. The station tool
// does not depend on the network and is asked all the same.
TEST_F(CliEndToEnd, DiagnoseOfANameThatDoesNotResolveSaysWhatItCouldNotTest)
{
    PortableCopy copy;
    testsupport::TempDir keys;
    // No --ca-file is given: the diagnosis never gets as far as a certificate.
    CliChild child(copy, keys.path(), {"diagnose", "--endpoint", "https://" + kNameNoResolverSends + "/servico"});
    EXPECT_EQ(child.Wait(), 2);
    // MatchesRegex must match the entire output, so an extra, missing or misplaced line fails. The
    // pattern x+ stands for the 64 letters of the host's label.
    EXPECT_THAT(child.Out(), MatchesRegex("Diagnóstico de https://x+\\.invalid/servico\n"
                                          "1\\. Resolução do nome x+\\.invalid: falhou \\(.+\\)\n"
                                          "2\\. Proxy: nenhum\n"
                                          "3\\. Conexão TCP: não testada\n"
                                          "4\\. TLS 1\\.0 sozinho: não testado\n"
                                          "4\\. TLS 1\\.1 sozinho: não testado\n"
                                          "4\\. TLS 1\\.2 sozinho: não testado\n"
                                          "4\\. TLS 1\\.3 sozinho: não testado\n"
                                          "5\\. Certificado: não testado\n"
                                          "6\\. Relógio do servidor: não testado\n"
                                          "7\\. Descrição do serviço \\(\\?wsdl\\): não testada\n"
                                          "Ferramenta da estação: .+, programa do Linux \\(procurada em .+\\)\n"
                                          "  DNA: .+\n"
                                          "Veredito: o nome x+\\.invalid não foi encontrado\\.\n"
                                          "Próximo passo: .*getent hosts x+\\.invalid.*\\.\n"
                                          "Marque: nada ainda \\(as versões de TLS não foram testadas\\)\n"));
}

TEST_F(CliEndToEnd, DiagnoseEndsAtOnceOnSigint)
{
    // Connections complete in the kernel, and then no handshake ever comes.
    testsupport::ListenerNobodyAccepts silent;
    PortableCopy copy;
    testsupport::TempDir keys;
    CliChild child(copy, keys.path(), Concat(DiagnoseAt(silent.Address("https") + "/"), {"--json"}));
    // The signal has to arrive during the TLS step. The line for step 3 shows that the TCP
    // connection is done; a signal sent earlier would interrupt another step, and reachable would
    // not have to be true.
    ASSERT_TRUE(CliChild::WaitFor([&] { return child.Err().find("3. Conexão TCP") != std::string::npos; }))
        << child.Err();
    const auto signalled = std::chrono::steady_clock::now();
    child.Signal(SIGINT);
    // 130 is 128 plus SIGINT's number, 2. ExitCodeOf gives the same for a child that the signal
    // killed outright, so the complete JSON document below is what shows that the program handled
    // the signal itself.
    EXPECT_EQ(child.Wait(), 130);
    // Before the handshake's own 10 s limit could have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, net::kProbeConnectTimeout);
    const QJsonObject json = OneJsonObject(child.Out());
    EXPECT_EQ(json["problem"].toString().toStdString(), "interrupted");
    EXPECT_EQ(json["verdict"].toString().toStdString(), "diagnóstico interrompido por SIGINT");
    // The TCP connection succeeded before the interruption, and what was found by then is still
    // reported.
    EXPECT_TRUE(json["reachable"].toBool());
    EXPECT_THAT(child.Err(), testing::EndsWith("Veredito: diagnóstico interrompido por SIGINT.\n"));
}

// The option --tls belongs to run. Here it is refused while the arguments are read: exit code 64,
// the usual one for a usage error, one line on standard error and nothing on standard output.
TEST_F(CliEndToEnd, DiagnoseWithAnOptionOfRunIsAUsageError)
{
    // A working server at the address given, so that a count of no connections shows the program
    // stopped before using the network, not that it had nowhere to connect.
    TlsServer server;
    PortableCopy copy;
    testsupport::TempDir keys;
    CliChild child(copy, keys.path(), Concat(DiagnoseAt(server.Url(kServicePath)), {"--tls", "1.2"}));
    EXPECT_EQ(child.Wait(), 64);
    EXPECT_EQ(child.Err(), "quintaro-cli: opção desconhecida: --tls\n");
    EXPECT_EQ(child.Out(), "");
    EXPECT_EQ(server.Connections(), 0);
}

} // namespace
