// A server that trickles its reply or never answers, met through the
// window's run: the run ends at the time-out with the error box, and the
// window is left ready for the next run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/loopback_window.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Reply;

class HostileServerWindow : public LoopbackWindowTest {};

TEST_F(HostileServerWindow, RunEndsAtTheTimeOutAndTheWindowComesBack)
{
    Reply dripping = Reply::Xml(ReplyFile("executarSolicitacao.xml"));
    dripping.mode = Reply::Mode::Drip;
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    // Every byte well within the time-out, the whole far beyond it.
    Reply tricklingBody = Reply::Xml(ReplyFile("executarSolicitacao.xml"));
    tricklingBody.mode = Reply::Mode::DripBody;
    tricklingBody.dripInterval = 10ms;

    const char* const noReply = "Error receiving data: (28) Timed out: no reply within 300 milliseconds.";
    const struct {
        const char* name;
        Reply reply;
        const char* error;
    } cases[] = {
        {"one byte a second", dripping, noReply},
        {"accepts and never answers", silent, noReply},
        {"body faster than the time-out", tricklingBody,
         "Error reading data: (28) Timed out: the reply was not complete within 300 milliseconds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.receiveTimeout = 300ms;
        Open();
        TypeFields("senha-farmacia", "senha-vendedor");
        server.Enqueue(c.reply);
        Run();
        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_TRUE(messages.empty());
        EXPECT_EQ(Status(), "Enviando Solicitação");
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->BitBtn1.isEnabled());

        // The same window runs again, against a server that answers.
        errors.clear();
        transport.receiveTimeout = 20s;
        EnqueueApprovals();
        Run();
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(messages, std::vector<std::string>{"Teste realizado com sucesso!!!"});
        EXPECT_FALSE(window->isVisible());
    }
}

} // namespace
