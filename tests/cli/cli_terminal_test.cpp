// Passwords typed on the terminal: asked on the process's own terminal,
// never echoed, and the terminal's settings back as they were however the
// asking ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <termios.h>

#include <csignal>
#include <functional>
#include <string>

#include "tests/cli/cli_fixture.h"
#include "tests/support/authorizer_server.h"

namespace {

using namespace clitest;
using namespace std::chrono_literals;

// Reads what the child shows on its terminal into `shown` until it ends
// with `text`; false if it never does within the limit.
bool ReadUntil(int fd, std::string& shown, const std::string& text, std::chrono::seconds limit = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!shown.ends_with(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms) return false;
        pollfd wait{fd, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Whatever else the child shows until its terminal has nothing more.
void ReadRest(int fd, std::string& shown)
{
    pollfd wait{fd, POLLIN, 0};
    char buffer[256];
    while (::poll(&wait, 1, 100) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return;
        shown.append(buffer, static_cast<std::size_t>(n));
    }
}

void Type(int fd, const std::string& text) { ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

class CliTerminal : public CliEndToEnd {
protected:
    CliTerminal()
    {
        authorizer.Script("executarSolicitacao", {.status = "05N", .message = "Receita vencida", .lineStatus = "05N"});
        // Everything but the passwords.
        SaveSettings(copy, keys.path(), quintaro::Credentials{kCnpj, kLogin, "", kSellerCpf, ""});
    }

    PortableCopy copy;
    testsupport::TempDir keys;
    testsupport::AuthorizerServer authorizer;
};

TEST_F(CliTerminal, TypedPasswordsAreNotEchoedAndReachTheService)
{
    CliChild child(copy, keys.path(), RunAt(authorizer.Url()), {}, Terminal{true});
    std::string shown;
    ASSERT_TRUE(ReadUntil(child.TerminalFd(), shown, "Senha da farmácia: ")) << shown;
    Type(child.TerminalFd(), senhaFarmacia + "\n");
    ASSERT_TRUE(ReadUntil(child.TerminalFd(), shown, "Senha do vendedor: ")) << shown;
    Type(child.TerminalFd(), senhaVendedor + "\n");
    EXPECT_EQ(child.Wait(), 1) << child.Err();
    // The terminal hands on what the child wrote after it has ended, and may
    // take its time on a loaded machine: first the line break that ends the
    // second question (and whatever an echo put before it), then anything more.
    EXPECT_TRUE(ReadUntil(child.TerminalFd(), shown, "\r\n")) << shown;
    ReadRest(child.TerminalFd(), shown);

    // Only the line breaks come back, never what was typed.
    EXPECT_EQ(shown, "Senha da farmácia: \r\nSenha do vendedor: \r\n");
    EXPECT_TRUE(child.TerminalSettings().c_lflag & ECHO);
    const auto requests = authorizer.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].in1.Text("senhaFarmacia"), senhaFarmacia);
    EXPECT_EQ(requests[0].in1.Text("senhaVendedor"), senhaVendedor);
    // The summary for a person, as no --json was asked for: the phase in a
    // sentence, the refusal, what it means and whom to turn to, the calls.
    EXPECT_THAT(child.Out(), testing::MatchesRegex("A fase 1 de 4, pr[^\n]*, foi recusada pelo servi[^\n]*\n"
                                                   "Recusado na fase 1 \\(executarSolicitacao\\): Receita vencida - "
                                                   "05N\n[^\n]*recebeu o pedido da fase 1 e o recusou[^\n]*"
                                                   "suporte do servi[^\n]*\nChamadas: executarSolicitacao [0-9]+ ms\n"));
    ExpectNoPassword("standard output", child.Out());
    ExpectNoPassword("standard error", child.Err());
}

TEST_F(CliTerminal, AnInterruptWhileAskingRestoresTheTerminalAndSendsNothing)
{
    const struct {
        const char* name;
        std::function<void(CliChild&)> interrupt;
        int exitCode;
    } cases[] = {
        {"Ctrl-C typed", [](CliChild& child) { Type(child.TerminalFd(), "\x03"); }, 130},
        {"SIGTERM", [](CliChild& child) { child.Signal(SIGTERM); }, 143},
        {"the terminal hung up (SIGHUP)", [](CliChild& child) { child.Signal(SIGHUP); }, 129},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CliChild child(copy, keys.path(), RunAt(authorizer.Url()), {}, Terminal{true});
        std::string shown;
        ASSERT_TRUE(ReadUntil(child.TerminalFd(), shown, "Senha da farmácia: ")) << shown;
        Type(child.TerminalFd(), "meia senha");
        c.interrupt(child);
        EXPECT_EQ(child.Wait(), c.exitCode) << child.Err();
        EXPECT_TRUE(child.TerminalSettings().c_lflag & ECHO);
        EXPECT_EQ(child.Out(), "");
    }
    EXPECT_EQ(authorizer.Connections(), 0);
}

TEST_F(CliTerminal, ProductionIsAskedForAndAnythingButSimSendsNothing)
{
    CliChild child(copy, keys.path(), {"run", "--producao"}, {}, Terminal{true});
    std::string shown;
    ASSERT_TRUE(ReadUntil(child.TerminalFd(), shown, "Digite sim para continuar: ")) << shown << child.Err();
    Type(child.TerminalFd(), "não\n");
    EXPECT_EQ(child.Wait(), 64);
    EXPECT_THAT(child.Err(), testing::HasSubstr("venda real"));
    EXPECT_THAT(child.Err(), testing::HasSubstr("produção não confirmada; nada foi enviado"));
    EXPECT_EQ(child.Out(), "");
    EXPECT_FALSE(std::filesystem::exists(keys.path() / "state"));
}

} // namespace
