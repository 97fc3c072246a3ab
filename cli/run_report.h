// What a run came to, as the summary and the JSON document tell it: the
// outcome, and each call the run made with how long it took.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/run/run_engine.h"

namespace quintaro::cli {

// One call to the service.
struct StepRecord {
    Phase phase = Phase::PreAuthorization;
    std::chrono::milliseconds duration{0};  // to its reply, or to the failure that ended it
    // The TLS version the call's connection used; none when no handshake
    // was made.
    std::optional<std::string> tlsVersion;
};

// The reversal --estornar-se-parar sent after a run that stopped.
struct AutomaticReversal {
    RunResult result = RunResult::Error;
    std::string message;  // the service's, the error's, or the success text
};

struct RunReport {
    RunResult result = RunResult::Error;
    Phase phase = Phase::PreAuthorization;  // that ended the run; the last one when all passed
    // The service's message, the error as the window's error box shows it,
    // or the success text; for an interrupted run, which signal it was.
    std::string message;
    std::string authorization;  // empty when the service gave none
    std::vector<StepRecord> steps;
    int signal = 0;  // RunResult::Aborted: the signal that ended the run
    // RunResult::Error or Refused: what kind of failure it was and what to
    // do about it, and the service's own reason where the message leaves it out.
    std::string errorClass;
    std::string explanation;
    std::string serviceReason;
    std::string toolErrorOutput;  // a failed station tool's standard error
    std::string transcript;  // the transcript's path; empty when it could not be written
    // The authorization the run left open at the authorizer, what that means
    // and how to reverse it; none when it left nothing.
    std::optional<OpenAuthorization> unreversed;
    std::string unreversedExplanation;
    std::optional<AutomaticReversal> reversal;
};

// Keeps each call as the engine reports it.
class StepRecorder : public RunObserver {
public:
    void Failed(Phase, const std::exception_ptr&) override { CloseOpenStep(); }
    void FailureReported(const FailureReport& report) override { failure_ = report; }
    void CallStarted(Phase phase) override;
    void CallEnded(Phase phase, std::chrono::milliseconds duration) override;
    void CallExchanged(Phase phase, const base::ExchangeRecord& exchange) override;

    // The calls so far; one still open (an abort ended it) counts to now.
    std::vector<StepRecord> Steps();
    // The engine's report of a failed or refused run.
    const std::optional<FailureReport>& Failure() const { return failure_; }

private:
    void CloseOpenStep();

    std::vector<StepRecord> steps_;
    std::optional<FailureReport> failure_;
    std::chrono::steady_clock::time_point started_;
    bool open_ = false;
};

// The report of a run the engine ended; signal is the one that aborted it,
// failure the engine's report of a failed or refused run.
RunReport ReportOf(const RunOutcome& outcome, const RunState& state, std::vector<StepRecord> steps, int signal,
                   const std::optional<FailureReport>& failure = std::nullopt);
// The exit status: 0 approved, 1 refused, 2 error, 128 plus the signal.
int ExitStatusOf(const RunReport& report);

// The report of an error before the run could start (the settings file):
// it counts against the first phase, as the window's run does.
RunReport ReportOfError(const std::exception_ptr& error);

} // namespace quintaro::cli
