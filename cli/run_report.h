// What a run came to, as the summary and the JSON document tell it: the
// outcome, and each call the run made with how long it took.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/report/call_steps.h"
#include "core/run/run_engine.h"

namespace quintaro::cli {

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
    // The engine's own account of a run that did not end approved (its
    // class, sentence, explanation, the service's reason and the
    // authorization left open), laid out here as it is; none for an approved run.
    std::optional<FailureReport> failure;
    std::string transcript;  // the transcript's path; empty when it could not be written
    std::string supportReport;  // for --relatorio; empty otherwise
    std::optional<AutomaticReversal> reversal;
};

// The report of a run the engine ended; signal is the one that aborted it,
// failure the engine's report of a run that did not end approved.
RunReport ReportOf(const RunOutcome& outcome, const RunState& state, std::vector<StepRecord> steps, int signal,
                   const std::optional<FailureReport>& failure = std::nullopt);
// The exit status: 0 approved, 1 refused, 2 error, 128 plus the signal.
int ExitStatusOf(const RunReport& report);

// The report of an error before the run could start (the settings file):
// it counts against the first phase, as the window's run does.
RunReport ReportOfError(const std::exception_ptr& error);

} // namespace quintaro::cli
