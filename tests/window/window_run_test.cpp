// The window's side of a run: the run goes on a worker while the window
// shows what it reports, reads the fields when a phase asks, ignores a
// second press, and a close ends the run at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QTimer>

#include "tests/window/window_fixture.h"

namespace {

using enginetest::RefusalText;
using enginetest::Verdict;
using Log = std::vector<std::string>;


class WindowRun : public WindowTest {
protected:
    void SetUp() override { Start(); }

    // A shown window with all five fields typed.
    void Start()
    {
        log.clear();
        sleeps = 0;
        service = std::make_shared<enginetest::ScriptedService>();
        Open();
        window->show();
        window->cnpjEdit.SetText("12.345.678/0001-95");
        window->pharmacyLoginEdit.setText("farmacia");
        window->pharmacyPasswordEdit.setText("senha-farmacia");
        window->sellerCpfEdit.SetText("123.456.789-01");
        window->sellerPasswordEdit.setText("senha-vendedor");
    }

    // Closes the window from its own thread, as the operator would, without
    // waiting for it here.
    void CloseSoon()
    {
        quintaro::MainWindow* w = window.get();
        QMetaObject::invokeMethod(w, [w] { w->close(); }, Qt::QueuedConnection);
    }

    std::string Status() const { return window->statusBar.text().toStdString(); }
};

TEST_F(WindowRun, AllPhasesApprovedShowsTheSuccessThenClosesTheWindow)
{
    bool openDuringMessage = false;
    onMessage = [&] { openDuringMessage = window->isVisible(); };
    Run();
    EXPECT_EQ(log, Log{"message: Teste realizado com sucesso!!!"});
    EXPECT_EQ(Status(), "Extorno Aprovado");
    EXPECT_TRUE(openDuringMessage);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(service->Calls().size(), 4u);
}

TEST_F(WindowRun, ARefusalShowsTheServicesMessageThenItsStatusText)
{
    const struct {
        int phase;
        const char* before;  // the status while the message is shown
        const char* status;
    } cases[] = {
        {1, "Enviando Solicitação", "Solicitação Reprovada"},
        {2, "Enviando a fase 2 de 4: confirmação da autorização...", "Autorização Reprovada"},
        {3, "Enviando a fase 3 de 4: confirmação do recebimento...", "Falha na Confirmação da Autorização"},
        {4, "Enviando a fase 4 de 4: estorno...", "Falha no Extorno"},
    };
    for (const auto& c : cases) {
        Start();
        headlines.clear();
        service->verdicts[static_cast<std::size_t>(c.phase - 1)] = Verdict::Refuse;
        std::string statusDuringMessage;
        onMessage = [&] { statusDuringMessage = Status(); };
        Run();
        EXPECT_EQ(log, Log{"message: " + RefusalText(c.phase)}) << "phase " << c.phase;
        ASSERT_EQ(headlines.size(), 1u);
        EXPECT_THAT(headlines[0], testing::StartsWith("A fase " + std::to_string(c.phase) + " de 4, "));
        EXPECT_THAT(headlines[0], testing::EndsWith(", foi recusada pelo serviço Farmácia Popular."));
        EXPECT_EQ(statusDuringMessage, c.before) << "phase " << c.phase;
        EXPECT_EQ(Status(), c.status);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(service->Calls().size(), static_cast<std::size_t>(c.phase));
    }
    onMessage = nullptr;
}

TEST_F(WindowRun, AnErrorShowsTheErrorBoxAndKeepsTheWindowForAnotherRun)
{
    service->verdicts[2] = Verdict::Fail;
    Run();
    EXPECT_EQ(log, Log{"error: Unable to connect to 127.0.0.1 port 9."});
    EXPECT_EQ(headlines, Log{"A fase 3 de 4, confirmação do recebimento, falhou por um motivo que o programa não sabe "
                             "explicar."});
    // The call that failed, not the countdown before it.
    EXPECT_EQ(Status(), "Enviando a fase 3 de 4: confirmação do recebimento...");
    EXPECT_TRUE(window->isVisible());

    log.clear();
    service->verdicts[2] = Verdict::Approve;
    Run();
    EXPECT_EQ(log, Log{"message: Teste realizado com sucesso!!!"});
}

TEST_F(WindowRun, TheChoicesReachTheRun)
{
    std::vector<tls::VersionSet> asked;
    moreSeams = [&](Seams& s) {
        s.service = enginetest::CallsTo(
            &service, [&](const authorizer::ServiceOptions& options) { asked.push_back(options.protocols); });
    };
    Start();
    window->buyerChoice3.click();
    window->medicineChoice2.click();
    window->tls11Box.setChecked(true);
    window->tls12Box.setChecked(false);
    window->ssl3Box.setChecked(true);
    Run();
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0][7], "88888888292");    // the buyer
    EXPECT_EQ(calls[0][11], "7899095201781");  // the medicine
    using V = tls::Version;
    const tls::VersionSet every{V::TLS10, V::TLS11, V::TLS12, V::TLS13};
    EXPECT_EQ(asked, (std::vector<tls::VersionSet>{{V::SSL3, V::TLS11}, every, every, every}));
}

TEST_F(WindowRun, FieldsTypedDuringACountdownReachTheNextPhase)
{
    onSleep = [&](int n) {
        if (n == 3)  // during the first countdown
            OnWindowThread([&] {
                window->pharmacyPasswordEdit.setText("trocada");
                window->pharmacyLoginEdit.setText("outra");
                window->sellerCpfEdit.SetText("987.654.321-00");
            });
    };
    Run();
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(Log(calls[0].begin() + 1, calls[0].begin() + 5),
              (Log{"farmacia", "senha-farmacia", "12345678901", "senha-vendedor"}));
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(Log(calls[i].begin() + 1, calls[i].begin() + 5),
                  (Log{"outra", "trocada", "98765432100", "senha-vendedor"}));
}

TEST_F(WindowRun, APressDuringARunIsIgnored)
{
    onSleep = [&](int n) {
        if (n == 2 || n == 9) OnWindowThread([&] { window->runButton.click(); });
    };
    Run();
    EXPECT_EQ(log, Log{"message: Teste realizado com sucesso!!!"});
    EXPECT_EQ(service->Calls().size(), 4u);
}

TEST_F(WindowRun, TheWindowAnswersWhileTheRunWaits)
{
    // The run waits in a countdown until the window's own timer has fired.
    std::atomic<bool> timerFired = false;
    onSleep = [&](int n) {
        if (n != 1) return;
        QMetaObject::invokeMethod(window.get(), [&] { QTimer::singleShot(10, [&] { timerFired = true; }); });
        while (!timerFired) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    Run();
    EXPECT_TRUE(timerFired);
}

TEST_F(WindowRun, ClosingDuringARunEndsItAtOnceAndCloses)
{
    // Closed during a countdown step and during the station tool, each of
    // which would otherwise wait far longer than the test.
    for (const bool inCountdown : {true, false}) {
        std::atomic<bool> endedByTheAbort = false;
        const auto closeAndWait = [&](const base::AbortSignal& abort) {
            CloseSoon();
            try {
                abort.Sleep(std::chrono::seconds(30));
            } catch (const base::AbortError&) {
                endedByTheAbort = true;
                throw;
            }
        };
        moreSeams = [&](Seams& s) {
            if (inCountdown)
                s.sleep = [&](std::chrono::milliseconds, const base::AbortSignal& abort) {
                    if (++sleeps == 3) closeAndWait(abort);
                };
            else
                s.stationDna = [&](const quintaro::StationDnaQuery&, const base::AbortSignal& abort,
                                    const quintaro::StationToolStatus&) {
                    closeAndWait(abort);
                    return quintaro::StationDna{"DNA-1", {}, "DNA-1", {}};
                };
        };
        Start();
        window->runButton.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 20000)) << inCountdown;
        EXPECT_FALSE(window->RunInProgress());
        // The close raised the abort, which ended the wait: no waiting it out.
        EXPECT_TRUE(endedByTheAbort) << inCountdown;
        EXPECT_EQ(service->Calls().size(), inCountdown ? 1u : 0u);
        EXPECT_TRUE(log.empty()) << "nothing is shown after the close";
    }
    moreSeams = nullptr;
}

} // namespace

namespace {

// Wine's first start has its status in the status bar while it lasts; a tool
// that fails keeps its standard error behind the error box's button.
TEST_F(WindowRun, TheStationToolsPreparationShowsAndItsStandardErrorIsKept)
{
    std::string statusWhilePreparing;
    moreSeams = [&](Seams& s) {
        s.stationDna = [&](const quintaro::StationDnaQuery&, const base::AbortSignal&,
                           const quintaro::StationToolStatus& status) -> quintaro::StationDna {
            status(quintaro::kWinePreparationStatus);
            // Queued after the status text, so it sees it shown.
            OnWindowThread([&] { statusWhilePreparing = Status(); });
            quintaro::StationToolFacts facts;
            facts.problem = quintaro::StationToolProblem::Failed;
            facts.errorOutput = "licença vencida\n";
            throw quintaro::StationToolError(facts, "The station tool gbasmsb.exe ended with exit status 3");
        };
    };
    Start();
    Run();
    EXPECT_EQ(statusWhilePreparing, quintaro::kWinePreparationStatus);
    EXPECT_EQ(log, Log{"error: The station tool gbasmsb.exe ended with exit status 3."});
    ASSERT_EQ(errorDetails.size(), 1u);
    EXPECT_THAT(errorDetails.front(), testing::HasSubstr("Erro padrão da ferramenta da estação:\nlicença vencida\n"));
    EXPECT_TRUE(service->Calls().empty());
}

} // namespace
