// The test run: save the typed fields, draw the numbers, walk the phase rows
// in order with a countdown between two of them, and stop at the first
// refusal. It runs on whatever thread calls Run (the window's worker, or the
// terminal program's main thread) and tells its observers what happens; it
// reaches the outside world only through RunServices.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "core/report/failure_report.h"
#include "core/run/open_authorization.h"
#include "core/run/phases.h"
#include "core/run/run_observer.h"
#include "core/secrets/secret_mask.h"
#include "core/run/station_tool.h"
#include "base/abort_signal.h"

namespace quintaro {

// Seconds counted down between two phases, each shown for this long.
inline constexpr int kCountdownSeconds = 6;
inline constexpr std::chrono::milliseconds kCountdownStep{1000};

inline constexpr char kSuccessMessage[] = "Teste realizado com sucesso!!!";

// What the run reaches outside itself. Each may be called on the run's
// thread; each wait honours the abort signal by throwing AbortError.
struct RunServices {
    // Step one: keep the typed fields. Throws when they cannot be written;
    // empty when nothing is to be saved.
    std::function<void()> saveFields;
    // The fields as they are at the moment of each phase's call, so that a
    // change typed during a countdown reaches the next phase.
    std::function<Credentials(const base::AbortSignal&)> readFields;
    ServiceCalls service;
    // Where every call goes: host or address, CA file, the exchange's waits.
    // The run adds the TLS versions, its abort signal and the transcript's
    // observer.
    authorizer::ServiceOptions serviceOptions;
    // The station DNA for the query, from the outside tool.
    StationDnaSource stationDna;
    std::function<void(std::chrono::milliseconds, const base::AbortSignal&)> sleep;
    // Which program drives the run: a failure's explanation says how to
    // change what it offers there.
    FrontEnd frontEnd = FrontEnd::Window;
    // Where the calls register the sale; a local trial's is gone with it.
    Environment environment = Environment::Homologation;
    // A local trial: the stand-in's scenario line that answered the last
    // call (0: its contract did); empty elsewhere.
    std::function<int()> scenarioLine;
    // Where the run's record is; empty when it could not be written.
    std::function<std::string()> recordPath;
};

// The versions of a set as the operator reads them: "TLS 1.1, TLS 1.2";
// empty for an empty set.
std::string TlsVersionNames(tls::VersionSet versions);

enum class RunResult { Approved, Refused, Error, Aborted };

struct RunOutcome {
    RunResult result = RunResult::Error;
    Phase phase = Phase::PreAuthorization;  // the phase that ended the run; the last one when all passed
    std::string message;                    // the service's message, or the error's text
    std::exception_ptr error;               // for RunResult::Error
    std::string reversed;                   // the authorization an approved reversal undid
};

class RunEngine {
public:
    RunEngine(RunServices services, ObserverFanOut observers);
    RunEngine(const RunEngine&) = delete;
    RunEngine& operator=(const RunEngine&) = delete;

    // Runs one whole test on the calling thread. Never throws: the outcome
    // and the observers say how it ended. A raised abort ends it quietly.
    RunOutcome Run(const RunChoices& choices);
    // The reversal's row alone, for an authorization a stopped run left
    // open: its request, status texts and report exactly as in a run. The
    // CNPJ sent is the one the fields give.
    RunOutcome Reverse(const OpenAuthorization& open);

    // From any thread: the call, tool or wait in flight ends at once, and no
    // further step starts.
    void Abort() noexcept { abort_->Raise(); }

    const RunState& State() const { return state_; }

private:
    // Runs the steps and turns how they ended into the outcome.
    RunOutcome Outcome(const std::function<bool()>& steps);
    bool RunPhases();
    // Reads the fields, runs the row, and reports how it ended.
    bool RunPhase(const PhaseRow& row);
    void CountDown();
    // What an explanation says beyond the error: this front end, this
    // phase, the versions phase 1 offered.
    ExplanationContext Context() const;
    // Builds the report of the run's end and hands it to the observers.
    void ReportFailure(const FailureExplanation& why, const std::string& message);

    RunServices services_;
    ObserverFanOut observers_;
    std::shared_ptr<base::AbortSignal> abort_;
    RunState state_;
    Phase phase_ = Phase::PreAuthorization;
    std::string refusal_;
    bool reversing_ = false;  // the reversal's row alone
    RunChoices choices_;
    // The passwords the phases sent: a reason the service gives may echo them.
    SecretMask secrets_;
};

} // namespace quintaro
