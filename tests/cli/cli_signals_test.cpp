// SIGINT and SIGTERM during a run: the run is aborted (the wait or the call
// in flight ends at once), the report says so, and the exit status is the
// shell's for that signal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"
#include "tests/support/tls_server.h"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

constexpr char kServicePath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";

// A server for one of the cases: the authorizer, or one that never answers.
struct Server {
    std::unique_ptr<testsupport::AuthorizerServer> authorizer;
    std::unique_ptr<testsupport::TlsServer> silent;

    std::string Url() const { return authorizer ? authorizer->Url() : silent->Url(kServicePath); }
    std::size_t Requests() const { return authorizer ? authorizer->Requests().size() : silent->Requests().size(); }
};

TEST_F(CliEndToEnd, ASignalAbortsTheRunAndEndsTheProgramAsItsOwn)
{
    const std::string countdownStarted = "Solicitação Aprovada\nAguardando 5 segundos para a próxima fase...\n";
    const struct {
        const char* name;
        int signal;
        bool silentServer;  // the first call never gets its reply
        int exitCode;
        const char* message;
    } cases[] = {
        {"SIGINT during a countdown", SIGINT, false, 130, "Teste interrompido por SIGINT"},
        {"SIGTERM during a countdown", SIGTERM, false, 143, "Teste interrompido por SIGTERM"},
        {"SIGTERM during a call", SIGTERM, true, 143, "Teste interrompido por SIGTERM"},
    };

    struct Running {
        PortableCopy copy;
        testsupport::TempDir keys;
        Server server;
        std::unique_ptr<CliChild> child;
    };
    std::vector<std::unique_ptr<Running>> runs;
    for (const auto& c : cases) {
        auto& run = *runs.emplace_back(std::make_unique<Running>());
        if (c.silentServer) {
            run.server.silent = std::make_unique<testsupport::TlsServer>();
            testsupport::Reply never;
            never.mode = testsupport::Reply::Mode::NeverAnswer;
            run.server.silent->Enqueue(never);
        } else {
            run.server.authorizer = std::make_unique<testsupport::AuthorizerServer>();
        }
        run.child = std::make_unique<CliChild>(run.copy, run.keys.path(),
                                               Concat(RunAt(run.server.Url()), Concat(TypedFields(), {"--json"})),
                                               PasswordEnvironment());
    }
    // Each child is signalled as soon as it is where its case wants it, all
    // of them watched at once, so one that got there early is not left to
    // run on while another is awaited; the signal then lands somewhere in
    // the five seconds of the countdown, not in one second of it.
    std::vector<bool> signalled(runs.size(), false);
    const bool allReached = CliChild::WaitFor([&] {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            Running& run = *runs[i];
            if (signalled[i]) continue;
            const bool reached = cases[i].silentServer ? run.server.Requests() == 1
                                                       : run.child->Err().find(countdownStarted) != std::string::npos;
            if (!reached) continue;
            run.child->Signal(cases[i].signal);
            signalled[i] = true;
        }
        return std::find(signalled.begin(), signalled.end(), false) == signalled.end();
    });
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(signalled[i]) << cases[i].name << " never got there:\n" << runs[i]->child->Err();
    ASSERT_TRUE(allReached);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        Running& run = *runs[i];
        SCOPED_TRACE(c.name);
        // Well before the call's own time-out of a minute, and before the next phase.
        EXPECT_EQ(run.child->Wait(30s), c.exitCode);
        const QJsonObject json = QJsonDocument::fromJson(QByteArray::fromStdString(run.child->Out())).object();
        EXPECT_EQ(json["result"].toString(), "aborted");
        EXPECT_EQ(json["phase"].toInt(), 1);
        EXPECT_EQ(json["message"].toString().toStdString(), c.message);
        ASSERT_EQ(json["steps"].toArray().size(), 1);
        EXPECT_EQ(json["steps"].toArray()[0].toObject()["operation"].toString(), "executarSolicitacao");
        EXPECT_EQ(run.server.Requests(), 1u);
        ExpectNoPassword("standard output", run.child->Out());
    }
}

} // namespace
