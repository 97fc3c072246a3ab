// The run engine on the test's own thread: what it reports, in what order,
// what each phase is sent, and how it ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "core/report/error_text.h"
#include "core/report/failure_report.h"
#include "core/run/run_engine.h"
#include "core/secrets/secret_mask.h"
#include "net/errors.h"
#include "tests/core/scripted_service.h"

namespace {

using enginetest::RefusalText;
using enginetest::ScriptedService;
using enginetest::Verdict;
using quintaro::Phase;
using quintaro::Credentials;
using quintaro::RunResult;
using Log = std::vector<std::string>;

Log Status(const std::string& text) { return {"status: " + text}; }

// Six steps, from 5 down to 0, each a status followed by a sleep of one second: zero is shown and
// waited for too. Tests that act on the nth sleep rely on these six per countdown.
Log CountDown()
{
    Log log;
    for (int n = 5; n >= 0; --n) {
        log.push_back("status: Aguardando " + std::to_string(n) + " segundos para a próxima fase...");
        log.push_back("sleep 1000");
    }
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
    // Each entry after the first opens with the approval of the phase before, so what phase n
    // itself leads to is not in UpToPhase(n) and each test adds its own ending.
    const Log steps[] = {
        Join({Status("Enviando Solicitação"), {"call 1"}}),
        // Each call after a countdown says it is under way, with its phase.
        Join({Status("Solicitação Aprovada"), CountDown(),
              Status("Enviando a fase 2 de 4: confirmação da autorização..."), {"call 2"}}),
        Join({Status("Autorização Aprovada"), CountDown(),
              Status("Enviando a fase 3 de 4: confirmação do recebimento..."), {"call 3"}}),
        Join({Status("Confirmação da Autorização Aprovada"), CountDown(), Status("Enviando a fase 4 de 4: estorno..."),
              {"call 4"}}),
    };
    Log log;
    // The entries add up: for n = 2 the log holds the first call, its approval, the countdown's
    // twelve lines, the notice of phase 2 and its call. n may not exceed 4, the length of steps.
    for (int i = 0; i < n; ++i) log.insert(log.end(), steps[i].begin(), steps[i].end());
    return log;
}

// The last approval has no countdown after it, and its status comes before the success message; a
// refusal has its message first and its status second.
const Log kSuccess = Join({UpToPhase(4), Status("Extorno Aprovado"), {"success: Teste realizado com sucesso!!!"}});

// Turns the engine's callbacks into lines of the same log the fixture's save and sleep write to,
// so one comparison checks the order across all of them. It keeps a reference, so the log has to
// outlive it.
class RecordingObserver : public quintaro::RunObserver {
public:
    explicit RecordingObserver(Log& log) : log_(log) {}
    void StatusChanged(const std::string& text) override { log_.push_back("status: " + text); }
    void CountdownStep(int, const std::string& text) override { log_.push_back("status: " + text); }
    void Refused(Phase, const std::string& message) override { log_.push_back("refused: " + message); }
    void Succeeded(const std::string& message) override { log_.push_back("success: " + message); }
    void Failed(Phase, const std::exception_ptr& error) override
    {
        log_.push_back("error: " + quintaro::ErrorBoxText(error));
    }
    void CallStarted(Phase phase) override { log_.push_back("call " + std::to_string(static_cast<int>(phase))); }

private:
    Log& log_;
};

class RunEngineTest : public testing::Test {
protected:
    RunEngineTest()
    {
        fields.pharmacyLogin = "farmacia";
        fields.pharmacyPassword = "senha-farmacia";
        fields.sellerCpf = "123.456.789-01";
        fields.sellerPassword = "senha-vendedor";
        fields.cnpj = "12.345.678/0001-95";
        choices.buyerCpf = "888.888.882-92";
        choices.barcode = "7899095201484";
        // Only one version is chosen, so the four that PhasesAreSentTheirFields finds in the last
        // options cannot have come from this choice.
        choices.tlsVersions = {tls::Version::TLS12};
    }

    // The lambdas read the fixture when they are called, not when they are made, so a hook can
    // change the fields or raise an abort in the middle of a run.
    quintaro::RunServices Services()
    {
        quintaro::RunServices s;
        s.saveFields = [this] {
            log.push_back("save");
            if (onSave) onSave();
        };
        s.readFields = [this](const base::AbortSignal&) { return fields; };
        s.service = enginetest::CallsTo(
            &service, [this](const authorizer::ServiceOptions& options) { lastOptions = options; });
        s.stationDna = [this](const quintaro::StationDnaQuery& q, const base::AbortSignal&,
                           const quintaro::StationToolStatus&) {
            stationQuery = q;
            if (onStation) onStation();
            return quintaro::StationDna{"DNA-1", {}, "DNA-1", {}};
        };
        // Takes no real time. The abort is checked after the hook, so an abort the hook raises
        // ends this same sleep and not the next one.
        s.sleep = [this](std::chrono::milliseconds ms, const base::AbortSignal& abort) {
            log.push_back("sleep " + std::to_string(ms.count()));
            if (onSleep) onSleep();
            abort.ThrowIfRaised();
        };
        return s;
    }

    // The engine is stored before it runs, so that hooks can call Abort() on it, and it stays
    // afterwards for tests to read State(). The observer is gone by then, so the same engine may
    // not be run again.
    quintaro::RunOutcome Run()
    {
        log.clear();
        RecordingObserver observer(log);
        engine = std::make_unique<quintaro::RunEngine>(Services(), observer);
        return engine->Run(choices);
    }

    // The calls the service received, without their credentials.
    std::vector<std::vector<std::string>> Requests() const
    {
        auto calls = service->Calls();
        // A call is the phase's name, the four credentials at 1 to 4, then its own values from 5
        // on. Erasing 1 to 4 moves those values up: the CNPJ of phase 1 goes from index 6 to index
        // 2.
        for (auto& call : calls) call.erase(call.begin() + 1, call.begin() + 5);
        return calls;
    }

    Credentials fields;
    quintaro::RunChoices choices;
    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    std::unique_ptr<quintaro::RunEngine> engine;
    authorizer::ServiceOptions lastOptions;
    quintaro::StationDnaQuery stationQuery;
    Log log;
    std::function<void()> onSave, onSleep, onStation;
};

TEST_F(RunEngineTest, AllPhasesApprovedReportTheStatusesCountdownsAndSuccess)
{
    const auto outcome = Run();
    EXPECT_EQ(log, Join({{"save"}, kSuccess}));
    EXPECT_EQ(outcome.result, RunResult::Approved);
    EXPECT_EQ(outcome.phase, Phase::Reversal);
    EXPECT_EQ(outcome.message, "Teste realizado com sucesso!!!");
}

TEST_F(RunEngineTest, ARefusalShowsTheServicesMessageThenItsStatusAndEndsTheRun)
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
        service = std::make_shared<ScriptedService>();
        // Phases count from 1 and verdicts from 0, so a refusal of phase 4 is set at index 3.
        service->verdicts[static_cast<std::size_t>(c.phase - 1)] = Verdict::Refuse;
        const auto outcome = Run();
        EXPECT_EQ(log, Join({{"save"}, UpToPhase(c.phase), {"refused: " + RefusalText(c.phase)}, Status(c.status)}))
            << "phase " << c.phase;
        EXPECT_EQ(outcome.result, RunResult::Refused);
        EXPECT_EQ(static_cast<int>(outcome.phase), c.phase);
        EXPECT_EQ(outcome.message, RefusalText(c.phase));
    }
}

TEST_F(RunEngineTest, AnErrorEndsTheRunWithoutAStatusOfItsOwn)
{
    service->verdicts[2] = Verdict::Fail;
    const auto outcome = Run();
    EXPECT_EQ(log, Join({{"save"}, UpToPhase(3), {"error: Unable to connect to 127.0.0.1 port 9."}}));
    EXPECT_EQ(outcome.result, RunResult::Error);
    EXPECT_EQ(outcome.phase, Phase::ReceiptConfirmation);
    EXPECT_TRUE(outcome.error);
}

TEST_F(RunEngineTest, TheServicesReasonIsMaskedBeforeItIsCut)
{
    // A fault sent with status 500 quotes the seller's password across the
    // reason's cut: a cut first would leave its head in the clear.
    const std::string head = fields.sellerPassword.substr(0, 8);
    service->onCall = [this, head](int) {
        base::TransportFacts facts;
        facts.httpStatus = 500;
        // The filler is eight short of the limit, so a cut made first would fall after "senha-ve",
        // eight of the password's fourteen characters, and a search for the whole password could
        // no longer find it to mask.
        facts.faultString = std::string(quintaro::kServiceReasonLimit - head.size(), 'x') + fields.sellerPassword;
        throw net::HttpError("Internal Server Error (500)", facts);
    };
    // Keeps the reason from the failure report, which the plain recorder does not. Run() makes its
    // own observer, so this test builds its engine itself.
    struct ReportKeeper : RecordingObserver {
        using RecordingObserver::RecordingObserver;
        void FailureReported(const quintaro::FailureReport& report) override { reason = report.serviceReason; }
        std::string reason;
    };
    ReportKeeper observer(log);
    engine = std::make_unique<quintaro::RunEngine>(Services(), observer);
    EXPECT_EQ(engine->Run(choices).result, RunResult::Error);
    EXPECT_EQ(observer.reason.find(head), std::string::npos) << observer.reason;
    // The mark has to be there too, since an empty reason would pass the check above.
    EXPECT_NE(observer.reason.find(quintaro::kSecretMark), std::string::npos);
}

TEST_F(RunEngineTest, SettingsThatCannotBeWrittenEndTheRunBeforeAnythingIsSent)
{
    onSave = [] { throw std::runtime_error("Unable to write to /nowhere/Quintaro.ini"); };
    const auto outcome = Run();
    // The log has no status and no call, so the save comes before phase 1 is announced.
    EXPECT_EQ(log, (Log{"save", "error: Unable to write to /nowhere/Quintaro.ini."}));
    EXPECT_EQ(outcome.result, RunResult::Error);
    EXPECT_TRUE(service->Calls().empty());
}

TEST_F(RunEngineTest, AStationToolFailureEndsTheRunBeforeAnythingIsSent)
{
    onStation = [] { throw std::runtime_error("The station tool gbasmsb.exe printed nothing"); };
    const auto outcome = Run();
    // Phase 1 is announced before the tool is asked, so its call is logged though the service
    // receives none.
    EXPECT_EQ(log, Join({{"save"}, Status("Enviando Solicitação"), {"call 1"},
                         {"error: The station tool gbasmsb.exe printed nothing."}}));
    EXPECT_EQ(outcome.result, RunResult::Error);
    EXPECT_TRUE(service->Calls().empty());
}

TEST_F(RunEngineTest, PhasesAreSentTheirFields)
{
    Run();
    const auto& state = engine->State();
    // Both numbers are drawn anew for each run, so the expected calls take them from the engine's
    // state. The coupon number goes out in phase 2 and again in phase 3, and has to be the same in
    // both.
    const std::string request = std::to_string(state.requestNumber);
    const std::string coupon = std::to_string(state.couponNumber);
    EXPECT_EQ(Requests(), (std::vector<std::vector<std::string>>{
                              {"phase1", request, "12345678000195", "88888888292", "12349", "MG", "DNA-1",
                               "7899095201484"},
                              {"phase2", request, "AUT-1", coupon},
                              {"phase3", "AUT-1", coupon, "7899095201484", "30.000000", "12.500000", "0.250000"},
                              {"phase4", "AUT-1", "12345678000195", "7899095201484"},
                          }));
    for (const auto& call : service->Calls())
        EXPECT_EQ(std::vector<std::string>(call.begin() + 1, call.begin() + 5),
                  (std::vector<std::string>{"farmacia", "senha-farmacia", "12345678901", "senha-vendedor"}));
    EXPECT_EQ(stationQuery.cnpj, "12345678000195");
    EXPECT_EQ(stationQuery.cpf, "88888888292");
    EXPECT_EQ(stationQuery.crm, "12349");
    EXPECT_EQ(stationQuery.uf, "MG");
    // The later phases allow every version; the abort reaches the transport.
    using V = tls::Version;
    EXPECT_EQ(lastOptions.protocols, (tls::VersionSet{V::TLS10, V::TLS11, V::TLS12, V::TLS13}));
    EXPECT_TRUE(lastOptions.abort);
}

TEST_F(RunEngineTest, UntouchedMaskedFieldsGiveEmptyDigits)
{
    // A mask with nothing typed holds only spaces and punctuation, no digit. The run still makes
    // its four calls, with empty text in those places.
    fields.sellerCpf = "   .   .   -  ";
    fields.cnpj = "  .   .   /    -  ";
    Run();
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 4u);
    for (const auto& call : calls) EXPECT_EQ(call[3], "");  // the seller login
    EXPECT_EQ(calls[0][6], "");                              // the CNPJ
    EXPECT_EQ(calls[3][6], "");
}

TEST_F(RunEngineTest, FieldsAreReadAfreshForEachPhase)
{
    int sleeps = 0;
    onSleep = [&] {
        // The third of the first countdown's six sleeps falls between phases 1 and 2, so the first
        // call has the old values and the other three the new ones.
        if (++sleeps == 3) {  // during the first countdown
            fields.pharmacyLogin = "outra";
            fields.pharmacyPassword = "trocada";
            fields.sellerCpf = "987.654.321-00";
            fields.cnpj = "98.765.432/0001-10";
        }
    };
    Run();
    const auto calls = service->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls[0].begin() + 1, calls[0].begin() + 4),
              (std::vector<std::string>{"farmacia", "senha-farmacia", "12345678901"}));
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(std::vector<std::string>(calls[i].begin() + 1, calls[i].begin() + 4),
                  (std::vector<std::string>{"outra", "trocada", "98765432100"}));
    EXPECT_EQ(calls[3][6], "98765432000110");
}

TEST_F(RunEngineTest, NumbersAreInRangeAndDrawnAnewEachRun)
{
    // A refusal in phase 1 keeps each run to one call with no countdown. The service is kept for
    // all forty runs, so its calls add up and back() is the latest.
    service->verdicts[0] = Verdict::Refuse;
    std::set<std::int32_t> requests, coupons;
    for (int run = 0; run < 40; ++run) {
        Run();
        const auto& state = engine->State();
        EXPECT_EQ(service->Calls().back()[5], std::to_string(state.requestNumber));
        EXPECT_GE(state.requestNumber, 0);
        EXPECT_LE(state.requestNumber, 9998);
        EXPECT_GE(state.couponNumber, 0);
        EXPECT_LE(state.couponNumber, 9998);
        requests.insert(state.requestNumber);
        coupons.insert(state.couponNumber);
    }
    // Forty draws from 9999 values: a repeated single value means no new draw.
    EXPECT_GT(requests.size(), 30u);
    EXPECT_GT(coupons.size(), 30u);
}

TEST_F(RunEngineTest, AnAbortEndsTheRunQuietlyAndStartsNoFurtherPhase)
{
    // Raised during a countdown, and during a call.
    int sleeps = 0;
    onSleep = [&] {
        // The first countdown takes six sleeps, so the eighth is the second one of the next
        // countdown, after phase 2 was approved: two calls are made, and the outcome names phase
        // 2.
        if (++sleeps == 8) engine->Abort();
    };
    auto outcome = Run();
    EXPECT_EQ(outcome.result, RunResult::Aborted);
    EXPECT_EQ(outcome.phase, Phase::AuthorizationConfirmation);
    EXPECT_EQ(service->Calls().size(), 2u);
    // The sleep that was cut short is the last line: no status or error follows the abort.
    EXPECT_EQ(log.back(), "sleep 1000");

    onSleep = nullptr;
    service = std::make_shared<ScriptedService>();
    service->onCall = [&](int phase) {
        // The aborted call itself is counted below, and phase 2 is not reached.
        if (phase == 1) engine->Abort();
    };
    outcome = Run();
    EXPECT_EQ(outcome.result, RunResult::Aborted);
    EXPECT_EQ(service->Calls().size(), 1u);
}

} // namespace
