// A server that trickles its reply or never answers, met through the
// window's run: the run ends at the time-out with the error box, and the
// window is left ready for the next run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/window/loopback_window.h"
#include "tests/support/listener_nobody_accepts.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Reply;

class HostileServerWindow : public LoopbackWindowTest {
protected:
    // A run that passes every phase, in the same window.
    void RunAgainAndPass()
    {
        errors.clear();
        transport.connectTimeout = transport.receiveTimeout = 20s;
        address.clear();
        EnqueueApprovals();
        Run();
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(messages, std::vector<std::string>{"Teste realizado com sucesso!!!"});
        EXPECT_FALSE(window->isVisible());
    }
};

TEST_F(HostileServerWindow, RunEndsAtTheTimeOutAndTheWindowComesBack)
{
    Reply dripping = Reply::Xml(ReplyFile("executarSolicitacao.xml"));
    dripping.mode = Reply::Mode::Drip;
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    // Every byte well within the time-out, the whole far beyond it (26 s).
    Reply tricklingBody = Reply::Xml(ReplyFile("executarSolicitacao.xml"));
    tricklingBody.mode = Reply::Mode::DripBody;
    tricklingBody.dripInterval = 10ms;

    const char* const noReply = "Error receiving data: (28) Timed out: no reply within 300 milliseconds.";
    const struct {
        const char* name;
        Reply reply;
        // Short where nothing is to come in time; where the head is, room for
        // it to come on a loaded machine.
        std::chrono::milliseconds timeOut;
        const char* error;
    } cases[] = {
        {"one byte a second", dripping, 300ms, noReply},
        {"accepts and never answers", silent, 300ms, noReply},
        {"body faster than the time-out", tricklingBody, 3s,
         "Error reading data: (28) Timed out: the reply was not complete within 3000 milliseconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.receiveTimeout = c.timeOut;
        Open();
        TypeFields("senha-farmacia", "senha-vendedor");
        server.Enqueue(c.reply);
        Run();
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(Status(), "Enviando Solicitação");
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->runButton.isEnabled());

        RunAgainAndPass();
    }
}

TEST_F(HostileServerWindow, HandshakeNeverAnsweredEndsTheRunAtTheConnectTimeOut)
{
    testsupport::ListenerNobodyAccepts silent;
    address = silent.Address("https") + kPath;
    transport.connectTimeout = 300ms;
    Open();
    TypeFields("senha-farmacia", "senha-vendedor");
    Run();
    ASSERT_EQ(errors.size(), 1u);
    // libcurl words it by where the wait was when the time ran out.
    EXPECT_THAT(errors[0], testing::MatchesRegex("Error sending data: \\(28\\) (SSL connection timeout|"
                                                 "Connection timed out after [0-9]+ milliseconds)\\."));
    EXPECT_EQ(Status(), "Enviando Solicitação");
    EXPECT_TRUE(window->isVisible());

    RunAgainAndPass();
}

TEST_F(HostileServerWindow, ClosingDuringACallToASilentServerEndsItAtOnce)
{
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    transport.receiveTimeout = 60s;
    server.Enqueue(silent);
    Open();
    TypeFields("senha-farmacia", "senha-vendedor");
    window->runButton.click();
    // The request is out and the call waits; the window goes on answering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.Requests().empty(); }, 20000));
    QTest::qWait(100);
    EXPECT_TRUE(window->RunInProgress());

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(window->close());
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before);
    std::printf("close during a call took %lld ms\n", static_cast<long long>(took.count()));
    // The abort ended the call: the bound only says the close did not wait
    // for the call's time-out.
    EXPECT_LT(took, transport.receiveTimeout / 3);
    EXPECT_FALSE(window->RunInProgress());
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(messages.empty());
}

} // namespace
