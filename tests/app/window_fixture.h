// A test window with every seam replaced: no real waits, no dialogs, and a
// log of the seams' calls in order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/frm_quintaro.h"
#include "tests/support/scoped_env.h"

namespace quintaro {

// Reaches the window's run state, as the phases do.
class FrmQuintaroTestPeer {
public:
    static const std::string& CPFPaciente(const TFrmQuintaro& w) { return w.CPFPaciente; }
    static const std::string& CodBarras(const TFrmQuintaro& w) { return w.CodBarras; }
    static std::int32_t NumSolicitacao(const TFrmQuintaro& w) { return w.NumSolicitacao; }
    static std::int32_t NumCupomFiscal(const TFrmQuintaro& w) { return w.NumCupomFiscal; }
    // Lets a scripted phase 1 leave the number that phases 2 and 3 are then given.
    static void SetNumAutorizacao(TFrmQuintaro& w, const std::string& n) { w.NumAutorizacao = n; }
};

} // namespace quintaro

// Opens a window whose seams write to one shared log, so a test can check the order of waits,
// messages and phases as a single list. Phase arguments go to calls, and each phase's result comes
// from script. A test may change scripts and hooks after Open(), since the seams look them up at
// each call.
class WindowTest : public testing::Test {
protected:
    using Peer = quintaro::FrmQuintaroTestPeer;
    using Seams = quintaro::TFrmQuintaro::Seams;

    // Each phase returns what its script returns (true by default) and logs
    // "phaseN"; onProcess, onSleep and onMessage run inside those seams.
    void Open()
    {
        // The member window is assigned only after the constructor returns. The seams therefore
        // reach it through this at the time of the call, and the processMessages seam must not run
        // before then.
        window = std::make_unique<quintaro::TFrmQuintaro>([this](Seams& s) {
            s.settingsPath = settingsPath;
            s.sleep = [this](int ms) {
                // Logged ahead of the hook, so that whatever the hook sets off appears after the
                // sleep that caused it.
                log.push_back("sleep " + std::to_string(ms));
                if (onSleep) onSleep();
            };
            s.processMessages = [this] {
                // Records the status bar's text at this moment, which is how the tests see each
                // status the operator would be shown, even one soon replaced.
                log.push_back("process: " + window->StatusBar1.text().toStdString());
                if (onProcess) onProcess();
            };
            s.showMessage = [this](const std::string& text) {
                log.push_back("message: " + text);
                if (onMessage) onMessage();
            };
            // No hook here: an error box is only logged.
            s.showError = [this](const std::string& text) { log.push_back("error: " + text); };
            s.beep = [this] { log.push_back("beep"); };
            s.PreAutorizacaoFarmaciaPopular = [this](const std::string& login, const std::string& senha,
                                                     const std::string& loginVendedor,
                                                     const std::string& senhaVendedor, soap::TDateTime data,
                                                     std::int32_t solicitacao, const std::string& cnpj,
                                                     const std::string& cpf, const std::string& crm,
                                                     const std::string& uf) {
                log.push_back("phase1");
                // Tests pick arguments by position: 0 to 3 are the credentials, 4 the date, 5 the
                // request number, 6 the CNPJ, then CPF, CRM and UF. The first four places are the
                // same for all phases.
                calls.push_back({login, senha, loginVendedor, senhaVendedor, std::to_string(data),
                                 std::to_string(solicitacao), cnpj, cpf, crm, uf});
                // An exception thrown by the script passes through to the window, as a failing
                // call would.
                return script[0]();
            };
            s.Autorizacao = [this](const std::string& login, const std::string& senha,
                                   const std::string& loginVendedor, const std::string& senhaVendedor,
                                   std::int32_t solicitacao, const std::string& autorizacao, std::int32_t cupom) {
                log.push_back("phase2");
                // After the credentials come the request number, the authorization number and the
                // coupon number, at 4, 5 and 6.
                calls.push_back({login, senha, loginVendedor, senhaVendedor, std::to_string(solicitacao),
                                 autorizacao, std::to_string(cupom)});
                return script[1]();
            };
            s.ConfirmaRecebimento = [this](const std::string& login, const std::string& senha,
                                           const std::string& loginVendedor, const std::string& senhaVendedor,
                                           const std::string& autorizacao, std::int32_t cupom) {
                log.push_back("phase3");
                calls.push_back({login, senha, loginVendedor, senhaVendedor, autorizacao, std::to_string(cupom)});
                return script[2]();
            };
            s.ExtornoFarmaciaPopular = [this](const std::string& login, const std::string& senha,
                                              const std::string& loginVendedor, const std::string& senhaVendedor) {
                log.push_back("phase4");
                // The reversal is given the credentials alone, with no authorization or coupon
                // number.
                calls.push_back({login, senha, loginVendedor, senhaVendedor});
                return script[3]();
            };
        });
    }

    // Declared ahead of settingsPath, whose initializer uses it; members are initialized in order
    // of declaration.
    testsupport::TempDir dir;
    std::string settingsPath = (dir.path() / "Quintaro.ini").string();
    std::vector<std::string> log;
    // The arguments of each phase call, as texts, in order.
    std::vector<std::vector<std::string>> calls;
    // The phases call these without a check, so an entry must not be left empty: calling an empty
    // std::function throws std::bad_function_call.
    std::array<std::function<bool()>, 4> script{[] { return true; }, [] { return true; }, [] { return true; },
                                                [] { return true; }};
    // The hooks may stay empty, as each is tested before it is called. Open() does not clear them.
    std::function<void()> onProcess;
    std::function<void()> onSleep;
    std::function<void()> onMessage;
    // Declared last so that it is destroyed first, while the log, scripts and hooks its seams use
    // still exist.
    std::unique_ptr<quintaro::TFrmQuintaro> window;
};
