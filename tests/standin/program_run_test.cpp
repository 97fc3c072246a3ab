// The program's own phases (core/run/phases.cpp) against the contract, in
// process: what they send, with the trial credentials, is approved in every
// phase and what they read of each reply is there; a refusal a scenario
// makes reaches the phase as the service's message.
#include <gtest/gtest.h>

#include <fstream>

#include "core/run/phases.h"
#include "core/run/test_catalog.h"
#include "tests/standin/contract_calls.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace standintest;
using quintaro::Phase;

// The reply type follows from the request type through ReplyTo, so one template serves the four
// calls below.
template <class Request>
std::optional<ReplyTo<Request>> Exchange(standin::CallHandler& handler, const Request& request,
                                         const UsuarioFarmaciaDTO& user)
{
    // A fault is thrown by the reader, as over HTTPS.
    return soap::ReadReply<ReplyTo<Request>>(Handle(handler, request, user).answer.body);
}

// The four functions are matched to the fields of ServiceCalls by position. Each one refers to the
// handler without owning it, so the handler must outlive the result. ServiceOptions is ignored,
// since no connection is made.
quintaro::ServiceCalls Through(standin::CallHandler& handler)
{
    return {
        [&](const SolicitacaoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions&) { return Exchange(handler, r, u); },
        [&](const ConfirmacaoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions&) { return Exchange(handler, r, u); },
        [&](const RecebimentoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions&) { return Exchange(handler, r, u); },
        [&](const EstornoDTO& r, const UsuarioFarmaciaDTO& u, const ServiceOptions&) { return Exchange(handler, r, u); },
    };
}

class ProgramRun : public ::testing::Test {
protected:
    // The choice picks the buyer and the medicine at the same index, and at() throws if it is past
    // either table. Odd choices also send the time of day, so a loop over the choices covers both
    // settings. The service calls point into the current handler, so build the environment after
    // UseScenario, never before it.
    quintaro::PhaseEnvironment Environment(std::size_t choice)
    {
        quintaro::PhaseEnvironment env;
        env.service = Through(*handler_);
        env.choices.buyerCpf = std::string(quintaro::kTestBuyerCpfs.at(choice));
        env.choices.barcode = std::string(quintaro::BarcodeOf(quintaro::kTestMedicineCaptions.at(choice)));
        env.choices.sendTimeOfDay = choice % 2 == 1;
        env.cnpjDigits = standin::DigitsOf(standin::Trial().cnpj);
        env.today = std::chrono::floor<std::chrono::days>(base::LocalNow());
        env.stationDna = [](const quintaro::StationDnaQuery&) { return std::string("DNA-DA-ESTACAO"); };
        return env;
    }

    // Filled by position: the pharmacy's CNPJ, login and password, then the seller's CPF and
    // password. Swapping two of these strings would still compile.
    static quintaro::Credentials TrialFields()
    {
        const standin::TrialPharmacy& trial = standin::Trial();
        return {trial.cnpj, trial.accounts.pharmacyLogin, trial.accounts.pharmacyPassword, trial.sellerCpf,
                trial.accounts.sellerPassword};
    }

    // The state is passed by reference because a phase leaves in it what the next ones need, such
    // as the authorization number.
    quintaro::PhaseResult Run(Phase phase, const quintaro::PhaseEnvironment& env, quintaro::RunState& state)
    {
        return quintaro::RowOf(phase).run(env, TrialFields(), state);
    }

    void UseScenario(const std::string& rules)
    {
        const auto file = folder_.path() / "cenario.txt";
        // The stream is a temporary that closes at the end of this statement, so the rules are on
        // disk before the handler is made from them.
        std::ofstream(file) << rules;
        standin::ContractSettings settings = TrialSettings();
        settings.scenario = file;
        // Destroys the former handler, so an environment made earlier would call into freed
        // memory.
        handler_ = standin::MakeContractHandler(settings);
    }

    // Declared first so that it is destroyed last: the handler may have its scenario file in this
    // folder.
    testsupport::TempDir folder_;
    std::unique_ptr<standin::CallHandler> handler_ = standin::MakeContractHandler(TrialSettings());
};

TEST_F(ProgramRun, EveryPhaseIsApprovedForEachTestBuyerAndMedicine)
{
    for (std::size_t choice = 0; choice < quintaro::kTestChoiceCount; ++choice) {
        const quintaro::PhaseEnvironment env = Environment(choice);
        quintaro::RunState state;
        // The program draws both numbers from 0 to 9998.
        state.requestNumber = static_cast<std::int32_t>(choice * 2000);
        state.couponNumber = static_cast<std::int32_t>(9998 - choice);
        // The rows must run in their order on one shared state, as each phase works on the sale
        // the earlier ones left there.
        for (const quintaro::PhaseRow& row : quintaro::PhaseRows()) {
            const quintaro::PhaseResult result = row.run(env, TrialFields(), state);
            EXPECT_TRUE(result.approved) << "choice " << choice << ", " << row.operation << ": " << result.refusal;
        }
        EXPECT_EQ(state.authorization.size(), 16u);
        EXPECT_EQ(state.authorizedQuantity, quintaro::Currency::FromDouble(30));
        // The two shares add up to 29.70, which is 30 units at 0.99. The same amounts are expected
        // for every choice.
        EXPECT_EQ(state.patientAmount, quintaro::Currency::FromDouble(2.97));
        EXPECT_EQ(state.governmentAmount, quintaro::Currency::FromDouble(26.73));
        EXPECT_FALSE(state.open) << "the reversal closes the sale";
    }
}

TEST_F(ProgramRun, ASaleLeftOpenAfterAnyPhaseIsReversed)
{
    // The phase named here is the last one run before the reversal, so the sale is abandoned after
    // one, two and then three steps.
    for (Phase last : {Phase::PreAuthorization, Phase::AuthorizationConfirmation, Phase::ReceiptConfirmation}) {
        const quintaro::PhaseEnvironment env = Environment(0);
        quintaro::RunState state;
        state.requestNumber = 4711;
        state.couponNumber = 815;
        // Stepping by adding one relies on the Phase values being consecutive and in the order the
        // phases run.
        for (Phase phase = Phase::PreAuthorization; phase <= last; phase = static_cast<Phase>(static_cast<int>(phase) + 1))
            ASSERT_TRUE(Run(phase, env, state).approved);
        // What a reversal by number sends: the open sale alone.
        quintaro::RunState reversal;
        reversal.authorization = state.authorization;
        reversal.open = state.open;
        EXPECT_TRUE(Run(Phase::Reversal, env, reversal).approved) << static_cast<int>(last);
        // The reversal above worked on its own state, so this one still holds the sale as open and
        // the phase asks for it a second time.
        const quintaro::PhaseResult again = Run(Phase::Reversal, env, state);
        EXPECT_FALSE(again.approved);
        EXPECT_EQ(again.refusal, "Autorização já estornada.");
    }
}

TEST_F(ProgramRun, AScenarioRefusalReachesEachPhaseAsTheServicesMessage)
{
    // The pre-authorization reports the message followed by its code, while the other three report
    // the message alone. The CNPJ is written with punctuation, without it, or left out, and the
    // rule must match in each form.
    const struct {
        Phase phase;
        const char* rule;
        const char* refusal; // as the phase reports it
    } cases[] = {
        {Phase::PreAuthorization, "executarSolicitacao 12.345.678/0001-95 recusar 99S \"Sem estoque\"",
         "Sem estoque - 99S"},
        {Phase::AuthorizationConfirmation, "confirmarAutorizacao recusar 98A \"Cupom recusado\"", "Cupom recusado"},
        {Phase::ReceiptConfirmation, "confirmarRecebimento 12345678000195 recusar 01R \"Cupom fiscal não confere\"",
         "Cupom fiscal não confere"},
        {Phase::Reversal, "executarEstorno recusar 02E \"Prazo de estorno encerrado\"", "Prazo de estorno encerrado"},
    };
    for (const auto& c : cases) {
        UseScenario(std::string("# um passo recusado\n") + c.rule + "\n");
        // Made after UseScenario so that its calls reach the handler with the new rule.
        const quintaro::PhaseEnvironment env = Environment(2);
        quintaro::RunState state;
        state.requestNumber = 12;
        state.couponNumber = 34;
        for (const quintaro::PhaseRow& row : quintaro::PhaseRows()) {
            const quintaro::PhaseResult result = row.run(env, TrialFields(), state);
            if (row.phase != c.phase) {
                EXPECT_TRUE(result.approved) << c.rule << ": " << row.operation << ": " << result.refusal;
                continue;
            }
            EXPECT_FALSE(result.approved) << c.rule;
            EXPECT_EQ(result.refusal, c.refusal) << c.rule;
            // The phases after a refused one are not run. In the receipt case the first two phases
            // are approved, the third is refused and the reversal is never tried.
            break;
        }
    }
}

TEST_F(ProgramRun, AScenarioForAnotherPharmacyLeavesTheRunAlone)
{
    // Without the CNPJ the first rule would close the connection on every operation, so one wrong
    // match is enough to fail a phase below.
    UseScenario("* 11.222.333/0001-81 fechar\nconfirmarRecebimento 11222333000181 recusar 01R \"x\"\n");
    const quintaro::PhaseEnvironment env = Environment(1);
    quintaro::RunState state;
    for (const quintaro::PhaseRow& row : quintaro::PhaseRows())
        EXPECT_TRUE(row.run(env, TrialFields(), state).approved) << row.operation;
}

} // namespace
