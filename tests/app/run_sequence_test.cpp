/*
 * Drives the window through its four phases with waits, boxes and remote calls replaced, and
 * compares the ordered log of those calls with an expected one. The expected logs are built from
 * small pieces (status texts, countdowns, phase names) joined up to the point where a run stops. A
 * test starts from a shown window with its fields typed, sets phase results or hooks where it
 * needs them, presses the button, then checks the log, the phase arguments or the window's state.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "service/soap/date_time.h"
#include "service/soap/errors.h"
#include "tests/app/window_fixture.h"

namespace {

using Log = std::vector<std::string>;

Log Process(const std::string& status) { return {"process: " + status}; }

// The countdown's text at n = 0, which stays in the status bar while the phase after it runs.
const std::string kLastCountDownText = "Aguardando 0 segundos para a próxima fase...";

// Twelve entries: a text and a one-second sleep for each n from 5 down to 0. The 0 text is
// followed by a sleep too, so one countdown makes six sleeps; tests that act on the n-th sleep
// count on this.
Log CountDown()
{
    Log log;
    for (int n = 5; n >= 0; --n) {
        log.push_back("process: Aguardando " + std::to_string(n) + " segundos para a próxima fase...");
        log.push_back("sleep 1000");
    }
    return log;
}

// The first n entries of a countdown's log.
Log CountDownUntil(std::size_t n)
{
    Log log = CountDown();
    // CountDownUntil(7) keeps the pairs for 5, 4 and 3 and ends with the text for 2 seconds. An n
    // above 12 would pad the log with empty entries.
    log.resize(n);
    return log;
}

Log Join(std::initializer_list<Log> parts)
{
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The log of a run up to and including the call of phase n (1 to 4).
Log UpToPhase(int n)
{
    // Each step opens with the status that leads into its phase, so the approval text of phase 1
    // belongs to step 2. Phase 1 has no countdown ahead of it: UpToPhase(2) is 2 + 14 = 16
    // entries.
    const Log steps[] = {
        Join({Process("Enviando Solicitação"), {"phase1"}}),
        Join({Process("Solicitação Aprovada"), CountDown(), {"phase2"}}),
        Join({Process("Autorização Aprovada"), CountDown(), {"phase3"}}),
        Join({Process("Confirmação da Autorização Aprovada"), CountDown(), {"phase4"}}),
    };
    Log log;
    for (int i = 0; i < n; ++i) log.insert(log.end(), steps[i].begin(), steps[i].end());
    return log;
}

// No countdown follows phase 4: its approval text leads straight to the message box.
const Log kSuccess = Join({UpToPhase(4), Process("Extorno Aprovado"), {"message: Teste realizado com sucesso!!!"}});

class RunTest : public WindowTest {
protected:
    void SetUp() override { Start(); }

    // A shown window with all five fields typed.
    void Start()
    {
        // Tests with several cases call this again for a new window. Of the scripts only script[0]
        // is set anew; the others, and the hooks, keep what the previous case left in them.
        log.clear();
        calls.clear();
        Open();
        window->show();
        window->EdtCNPJ.SetText("12.345.678/0001-95");
        window->EdtLoginFarma.setText("farmacia");
        window->EdtSenhaFarma.setText("senha-farmacia");
        window->EdtCPFVendedor.SetText("123.456.789-01");
        window->EdtSenhaVendedor.setText("senha-vendedor");
        // Phase 1 keeps an authorization number, as the real one does.
        script[0] = [this] {
            // The window is looked up when the phase runs, so the number goes to the one open at
            // that time. The counter carries on from run to run: AUT-1, then AUT-2.
            Peer::SetNumAutorizacao(*window, "AUT-" + std::to_string(++approvals));
            return true;
        };
    }

    // The click has to carry the whole run to its end before it returns, since the tests read the
    // results right after it.
    void Run() { window->BitBtn1.click(); }

    int approvals = 0;
};

TEST_F(RunTest, AllPhasesApprovedShowsTheSuccessThenClosesTheWindow)
{
    bool openDuringMessage = false;
    // Sampled inside the message box call, because after the run the window is closed and the
    // order could no longer be told.
    onMessage = [&] { openDuringMessage = window->isVisible(); };
    Run();
    EXPECT_EQ(log, kSuccess);
    EXPECT_TRUE(openDuringMessage);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(RunTest, ARefusalEndsTheRunWithItsStatusText)
{
    const struct {
        int phase;
        const char* status;
    } cases[] = {
        {1, "Solicitação Reprovada"},
        {2, "Autorização Reprovada"},
        {3, "Falha na Confirmação da Autorização"},
        {4, "Falha no Extorno"},
    };
    for (const auto& c : cases) {
        Start();
        // A refusal in a later phase needs phase 1 to pass; this simpler script leaves the
        // authorization number alone, which the log does not show.
        if (c.phase > 1) script[0] = [] { return true; };
        script[c.phase - 1] = [] { return false; };
        Run();
        EXPECT_EQ(log, Join({UpToPhase(c.phase), Process(c.status)})) << "phase " << c.phase;
        EXPECT_EQ(window->StatusBar1.text().toStdString(), c.status);
        EXPECT_TRUE(window->isVisible());
        // Start() does not restore scripts 2 to 4, so without this the refusal of phase 2 would
        // also end the cases for phases 3 and 4.
        script[c.phase - 1] = [] { return true; };
    }
}

TEST_F(RunTest, AnErrorInPhase3ShowsTheErrorBoxAndKeepsTheWindowForAnotherRun)
{
    script[2] = [] () -> bool {
        try {
            throw soap::ENetException("Unable to connect to 127.0.0.1 port 9");
        } catch (...) {
            // Has to be called inside the catch block, where the connection error is the current
            // exception and becomes the nested one.
            std::throw_with_nested(soap::ENetHTTPException("Error sending data"));
        }
    };
    Run();
    // The box shows the innermost error's text with a full stop added, not the outer "Error
    // sending data". No status text follows the failure, so the last countdown text remains.
    EXPECT_EQ(log, Join({UpToPhase(3), {"error: Unable to connect to 127.0.0.1 port 9."}}));
    EXPECT_EQ(window->StatusBar1.text().toStdString(), kLastCountDownText);
    EXPECT_TRUE(window->isVisible());

    log.clear();
    script[2] = [] { return true; };
    Run();
    EXPECT_EQ(log, kSuccess);
}

TEST_F(RunTest, PhasesGetTheirArguments)
{
    window->RadioButton3.click();
    Run();
    ASSERT_EQ(calls.size(), 4u);
    // Read after the run, because each run draws new numbers.
    const std::string solicitacao = std::to_string(Peer::NumSolicitacao(*window));
    const std::string cupom = std::to_string(Peer::NumCupomFiscal(*window));
    const std::string today = std::to_string(soap::Today());
    const std::vector<std::string> credentials = {"farmacia", "senha-farmacia", "12345678901", "senha-vendedor"};
    auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), credentials.begin(), credentials.end());
        return more;
    };
    // The CNPJ and the seller's CPF were typed with punctuation and are expected as bare digits.
    EXPECT_EQ(calls[0], with({today, solicitacao, "12345678000195", "88888888292", "12349", "MG"}));
    EXPECT_EQ(calls[1], with({solicitacao, "AUT-1", cupom}));
    EXPECT_EQ(calls[2], with({"AUT-1", cupom}));
    EXPECT_EQ(calls[3], credentials);
}

TEST_F(RunTest, UntouchedMaskedFieldsGiveEmptyDigits)
{
    window->EdtCPFVendedor.SetText("");
    // An unfilled mask, with blanks where digits would go, has to give the same empty text as a
    // cleared field.
    window->EdtCNPJ.SetText("   .   .   -  ");
    Run();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls) EXPECT_EQ(call[2], "");   // the seller login
    EXPECT_EQ(calls[0][6], "");                               // cnpj
}

TEST_F(RunTest, CredentialsAreReadAfreshForEachPhase)
{
    int sleeps = 0;
    // The third sleep falls after the call of phase 1 and before that of phase 2, so the first
    // call keeps the old values and the other three carry the new ones.
    onSleep = [&] {
        if (++sleeps == 3) {   // during the first countdown
            window->EdtSenhaFarma.setText("trocada");
            window->EdtLoginFarma.setText("outra");
            window->EdtCPFVendedor.SetText("987.654.321-00");
        }
    };
    Run();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0][0], "farmacia");
    EXPECT_EQ(calls[0][1], "senha-farmacia");
    EXPECT_EQ(calls[0][2], "12345678901");
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(calls[i][0], "outra");
        EXPECT_EQ(calls[i][1], "trocada");
        EXPECT_EQ(calls[i][2], "98765432100");
    }
}

TEST_F(RunTest, NumbersAreInRangeAndDrawnAnewEachRun)
{
    // Refusing phase 1 keeps each run to a single call with no countdown, and leaves the window
    // open for the next press.
    script[0] = [] { return false; };
    std::set<std::int32_t> solicitacoes, cupons;
    for (int run = 0; run < 40; ++run) {
        Run();
        const std::int32_t solicitacao = Peer::NumSolicitacao(*window);
        const std::int32_t cupom = Peer::NumCupomFiscal(*window);
        EXPECT_EQ(calls.back()[5], std::to_string(solicitacao));
        EXPECT_GE(solicitacao, 0);
        EXPECT_LE(solicitacao, 9998);
        EXPECT_GE(cupom, 0);
        EXPECT_LE(cupom, 9998);
        solicitacoes.insert(solicitacao);
        cupons.insert(cupom);
    }
    EXPECT_EQ(calls.size(), 40u);
    // Forty draws from 9999 values: a repeated single value means no new draw.
    EXPECT_GT(solicitacoes.size(), 30u);
    // Among 40 draws about 780 / 9999 = 0.08 equal pairs are expected, so chance alone hardly
    // brings the count down to 30. The coupon number has to change as well, though no run gets to
    // phase 2, which takes it.
    EXPECT_GT(cupons.size(), 30u);
}

TEST_F(RunTest, APressDuringARunIsIgnored)
{
    int points = 0;
    onProcess = [&] {
        // At a message point, as the operator clicking the enabled button.
        if (++points == 2 || points == 5) window->BitBtn1.click();
    };
    Run();
    EXPECT_EQ(log, kSuccess);
    // A second run started from within the first would have called phase 1 again.
    EXPECT_EQ(approvals, 1);
}

TEST_F(RunTest, ClosingDuringARunEndsItAtTheNextMessagePointThenCloses)
{
    // Closed from a message point, or during a countdown's sleep (the next
    // point is then the following countdown text).
    const struct {
        const char* where;
        int at;   // the n-th call of that seam
        // Sleep 9 is the third of the second countdown, after the text for 3 seconds. The run goes
        // on to the text for 2 seconds, the seventh entry, and ends there.
        Log expected;
    } cases[] = {
        {"process", 2, Join({UpToPhase(1), Process("Solicitação Aprovada")})},
        {"sleep", 9, Join({UpToPhase(2), Process("Autorização Aprovada"), CountDownUntil(7)})},
    };
    for (const auto& c : cases) {
        Start();
        int seen = 0;
        std::function<void()> closeAt = [&] {
            if (++seen == c.at) {
                EXPECT_FALSE(window->close());   // deferred, not refused
            }
        };
        // Both hooks are assigned in each case, so the one left by the previous case is replaced
        // or emptied.
        onProcess = std::string(c.where) == "process" ? closeAt : nullptr;
        onSleep = std::string(c.where) == "sleep" ? closeAt : nullptr;
        Run();
        EXPECT_EQ(log, c.expected) << c.where;
        EXPECT_FALSE(window->isVisible()) << c.where;
    }
}

} // namespace
