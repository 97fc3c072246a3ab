// Whole runs of the window against the stand-in authorizer of standin/, as
// the command line points it there: --autorizador-local (the stand-in in the
// program, the trial pharmacy's fields in the form) and --endpoint with
// --ca-file (a stand-in of its own). The real phases, proxies, TLS and
// stand-in; only the waits and the boxes are replaced.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "standin/stand_in.h"
#include "standin/trial_stand_in.h"
#include "window/main_window.h"
#include "window/run_destination.h"
#include "tests/core/settings_fixtures.h"
#include "tests/window/box_text.h"
#include "tests/support/scoped_env.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

class RunAgainstStandIn : public testing::Test {
protected:
    RunAgainstStandIn()
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }

    // A shown window whose runs go where start says.
    void Open(const quintaro::WindowStart& start, const standin::TrialStandIn* local)
    {
        log.clear();
        boxes.clear();
        window = std::make_unique<quintaro::MainWindow>([&](quintaro::MainWindow::Seams& s) {
            s.settingsPath = settingsPath;
            s.transcriptFolder = (folder.path() / "runs").string();
            s.programFolder = folder.path().string() + "/";
            s.sleep = [](std::chrono::milliseconds, const base::AbortSignal&) {};
            s.showMessage = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("message: " + quintaro::FixedText(text, extras));
                boxes.push_back({text, extras});
            };
            s.showError = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("error: " + quintaro::FixedText(text, extras) + " / " + extras.informative);
                boxes.push_back({text, extras});
            };
            s.beep = [] {};
            quintaro::PointRuns(s, start, local);
        });
        window->show();
    }

    void Run()
    {
        window->runButton.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000)) << "the run never ended";
    }

    std::string Status() const { return window->statusBar.text().toStdString(); }

    settingstest::ScopedKeyFolder keys;
    testsupport::TempDir folder;  // the program's folder, without a station tool
    std::string settingsPath = (folder.path() / "Quintaro.ini").string();
    std::vector<std::string> log;
    struct Box {
        std::string text;
        quintaro::BoxExtras extras;
    };
    std::vector<Box> boxes;  // each box as shown
    std::unique_ptr<quintaro::MainWindow> window;
};

TEST_F(RunAgainstStandIn, TheLocalAuthorizerPassesARunOrRefusesThePhaseTheScenarioNames)
{
    const struct {
        const char* name;
        std::string scenario;  // empty: none
        std::vector<std::string> log;
        const char* status;
        const char* headline;  // the refusal box's main text; null for a run that passed
    } cases[] = {
        {"all four phases", "", {"message: Teste realizado com sucesso!!!"}, "Extorno Aprovado", nullptr},
        {"phase 1", "executarSolicitacao recusar 05N \"Receita vencida\"\n", {"message: Receita vencida - "},
         "Solicitação Reprovada", "A fase 1 de 4, pré-autorização, foi recusada pelo autorizador local."},
        {"phase 2", "confirmarAutorizacao recusar 99A \"Autorização não encontrada\"\n",
         {"message: Autorização não encontrada"}, "Autorização Reprovada",
         "A fase 2 de 4, confirmação da autorização, foi recusada pelo autorizador local."},
        {"phase 3", "confirmarRecebimento recusar 01R \"Cupom fiscal não confere\"\n",
         {"message: Cupom fiscal não confere"}, "Falha na Confirmação da Autorização",
         "A fase 3 de 4, confirmação do recebimento, foi recusada pelo autorizador local."},
        {"phase 4", "executarEstorno recusar 02E \"Prazo de estorno expirado\"\n", {"message: Prazo de estorno expirado"},
         "Falha no Extorno", "A fase 4 de 4, estorno, foi recusada pelo autorizador local."},
    };
    const standin::TrialPharmacy& trial = standin::Trial();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path scenario;
        if (!c.scenario.empty()) {
            scenario = folder.path() / "cenario";
            std::ofstream(scenario) << c.scenario;
        }
        const standin::TrialStandIn local(scenario);
        quintaro::WindowStart start;
        start.localAuthorizer = true;
        Open(start, &local);
        // The trial's fields in the form, as typed.
        EXPECT_EQ(window->cnpjEdit.Text(), trial.cnpj);
        EXPECT_EQ(window->pharmacyLoginEdit.text().toStdString(), trial.accounts.pharmacyLogin);
        EXPECT_EQ(window->sellerCpfEdit.Text(), trial.sellerCpf);
        Run();
        ASSERT_EQ(log.size(), c.log.size());
        EXPECT_THAT(log[0], testing::StartsWith(c.log[0]));
        EXPECT_EQ(Status(), c.status);
        ASSERT_EQ(boxes.size(), 1u);
        const quintaro::BoxExtras& extras = boxes[0].extras;
        if (c.headline) {
            // A local trial's refusal is the stand-in's, with its advice in
            // sight; what it granted went with it, so no reversal is offered.
            EXPECT_EQ(boxes[0].text, c.headline);
            // The scenario's one line answered, and the box says which.
            EXPECT_THAT(extras.informative, testing::HasSubstr("como manda a linha 1 do cenário dele (--cenario)"));
            EXPECT_THAT(extras.informative, testing::Not(testing::HasSubstr("suporte do serviço")));
            EXPECT_THAT(extras.informative, testing::Not(testing::HasSubstr("homologação")));
            if (std::string(c.name) != "phase 1") {
                EXPECT_THAT(extras.informative, testing::HasSubstr("não há o que estornar"));
            }
        }
        EXPECT_TRUE(extras.actionCaption.empty()) << extras.actionCaption;
        // Never saved over the user's settings.
        EXPECT_FALSE(fs::exists(settingsPath));
        fs::remove_all(folder.path() / "runs");
    }
}

TEST_F(RunAgainstStandIn, TheWindowRunsAgainstAnyStandInItIsPointedAt)
{
    testsupport::TempDir certificates;
    standin::StandInOptions options;
    options.port = 0;
    options.certificateFolder = certificates.path();
    options.accounts = {"farmácia01", "s3nha <&> F", "vendá'V", "12345678909"};
    options.threads = 1;
    const standin::StandIn authorizer(std::move(options));

    quintaro::WindowStart start;
    start.endpoint = authorizer.Url();
    start.caFile = authorizer.CaFile().string();
    Open(start, nullptr);
    window->cnpjEdit.SetText("12.345.678/0001-95");
    window->pharmacyLoginEdit.setText(QString::fromUtf8("farmácia01"));
    window->pharmacyPasswordEdit.setText(QString::fromUtf8("s3nha <&> F"));
    window->sellerCpfEdit.SetText("123.456.789-09");
    window->sellerPasswordEdit.setText(QString::fromUtf8("vendá'V"));
    // The station tool is the window's own matter: without one, the run stops before it sends anything.
    Run();
    EXPECT_THAT(log, ElementsAre(HasSubstr("gbasmsb.exe")));

    std::ofstream(folder.path() / "gbasmsb.exe") << "#!/bin/sh\necho DNA-1\n";
    fs::permissions(folder.path() / "gbasmsb.exe", fs::perms(0755));
    log.clear();
    Run();
    EXPECT_EQ(log, std::vector<std::string>{"message: Teste realizado com sucesso!!!"});
    EXPECT_EQ(Status(), "Extorno Aprovado");
    // A run pointed elsewhere is still the window's own: it saves the fields.
    EXPECT_TRUE(fs::exists(settingsPath));
}

} // namespace
