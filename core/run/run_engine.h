// The test run: save the typed fields, draw the numbers, call the four phases
// in order with the status texts and the countdowns between them, and stop at
// the first refusal. It runs on whatever thread calls Run (the window's
// worker, or the terminal program's main thread) and tells an observer what
// happens; it reaches the outside world only through RunServices.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "base/tls_versions.h"
#include "core/text/currency.h"
#include "core/report/failure_report.h"
#include "core/run/phases.h"
#include "core/secrets/secret_mask.h"
#include "core/run/station_tool.h"
#include "authorizer/service_types.h"

namespace quintaro {

// The phases of a test transaction, in the order a run calls them.
enum class Phase { PreAuthorization = 1, AuthorizationConfirmation, ReceiptConfirmation, Reversal };

// The service's operation behind each phase.
const char* OperationName(Phase phase);

// Fixed prescriber of every pre-authorization.
inline constexpr char kPrescriberCrm[] = "12349";
inline constexpr char kPrescriberCrmState[] = "MG";
// Seconds counted down between two phases, each shown for this long.
inline constexpr int kCountdownSeconds = 6;
inline constexpr std::chrono::milliseconds kCountdownStep{1000};

inline constexpr char kSuccessMessage[] = "Teste realizado com sucesso!!!";

// What the operator chose for one run; fixed when the run starts.
struct RunChoices {
    std::string buyerCpf;  // as its choice shows it; the digits are sent
    std::string barcode;   // the medicine's 13-digit barcode
    tls::VersionSet tlsVersions;  // for the pre-authorization only
    bool sendTimeOfDay = false;
};

// What the run reaches outside itself. Each may be called on the run's
// thread; each wait honours the abort signal by throwing AbortError.
struct RunServices {
    // Step one: keep the typed fields. Throws when they cannot be written;
    // empty when nothing is to be saved.
    std::function<void()> saveFields;
    // The fields as they are at the moment of each phase's call, so that a
    // change typed during a countdown reaches the next phase.
    std::function<Credentials(const authorizer::AbortSignal&)> readFields;
    ServiceCalls service;
    // Where every call goes: host or address, CA file, the exchange's waits.
    // The run adds the TLS versions, its abort signal and the transcript's
    // observer.
    authorizer::ServiceOptions serviceOptions;
    // The station DNA for the query, from the outside tool.
    std::function<StationDna(const StationDnaQuery&, const authorizer::AbortSignal&)> stationDna;
    std::function<void(std::chrono::milliseconds, const authorizer::AbortSignal&)> sleep;
    // Which program drives the run: a failure's explanation says how to
    // change what it offers there.
    FrontEnd frontEnd = FrontEnd::Window;
    // Where the run's record is; empty when it could not be written.
    std::function<std::string()> recordPath;
};

// The versions of a set as the operator reads them: "TLS 1.1, TLS 1.2";
// empty for an empty set.
std::string TlsVersionNames(tls::VersionSet versions);

// Told of every step, on the run's thread, in order.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void StatusChanged(const std::string& text) = 0;
    // Before the status text of a countdown step.
    virtual void CountdownStep(int secondsLeft) { (void)secondsLeft; }
    // The service refused the phase: its own message, before the status text.
    virtual void Refused(Phase phase, const std::string& message) = 0;
    virtual void Succeeded(const std::string& message) = 0;
    // Anything else that ended the run: the error as raised.
    virtual void Failed(Phase phase, const std::exception_ptr& error) = 0;
    // Once per failed or refused run, just before Failed or Refused: what
    // it was, what it means and where the run's record is.
    virtual void FailureReported(const FailureReport& report) { (void)report; }
    virtual void CallStarted(Phase phase) { (void)phase; }
    // The station tool answered, before the pre-authorization is sent.
    virtual void StationToolRan(const StationDna& station) { (void)station; }
    // The fields a phase is about to send (its passwords among them).
    virtual void PhaseFieldsRead(const Credentials& fields) { (void)fields; }
    // What went over the wire for a phase's call, sent or failed.
    virtual void CallExchanged(Phase phase, const authorizer::ExchangeRecord& exchange)
    {
        (void)phase, (void)exchange;
    }
    virtual void CallEnded(Phase phase, std::chrono::milliseconds duration) { (void)phase, (void)duration; }
};

// What the run keeps for its later phases.
struct RunState {
    std::int32_t requestNumber = 0;  // NumSolicitacao
    std::int32_t couponNumber = 0;   // NumCupomFiscal
    std::string authorization;       // NumAutorizacao, from the pre-authorization
    Currency authorizedQuantity;
    Currency patientAmount;
    Currency governmentAmount;
};

enum class RunResult { Approved, Refused, Error, Aborted };

struct RunOutcome {
    RunResult result = RunResult::Error;
    Phase phase = Phase::PreAuthorization;  // the phase that ended the run; the last one when all passed
    std::string message;                    // the service's message, or the error's text
    std::exception_ptr error;               // for RunResult::Error
};

class RunEngine {
public:
    RunEngine(RunServices services, RunObserver& observer);
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    // Runs one whole test on the calling thread. Never throws: the outcome
    // and the observer say how it ended. A raised abort ends it quietly.
    RunOutcome Run(const RunChoices& choices);

    // From any thread: the call, tool or wait in flight ends at once, and no
    // further step starts.
    void Abort() noexcept { abort_->Raise(); }

    const RunState& State() const { return state_; }

private:
    bool RunPhases(const RunChoices& choices);
    using PhaseCall = std::function<bool(const PhaseEnvironment&, const Credentials&)>;
    // Reads the fields, makes the phase's call, and shows its status text.
    bool CallPhase(Phase phase, const PhaseCall& call);
    void ShowStatus(const std::string& text);
    void CountDown();
    // What an explanation says beyond the error: this front end, this
    // phase, the versions phase 1 offered.
    ExplanationContext Context() const;
    // Builds the report of the run's end and hands it to the observer.
    void ReportFailure(const FailureExplanation& why, const std::string& message);

    RunServices services_;
    RunObserver& observer_;
    std::shared_ptr<authorizer::AbortSignal> abort_;
    RunState state_;
    Phase phase_ = Phase::PreAuthorization;
    std::string refusal_;
    RunChoices choices_;
    // The passwords the phases sent: a reason the service gives may echo them.
    SecretMask secrets_;
};

} // namespace quintaro
