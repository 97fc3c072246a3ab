/*
 * Times the calls of a run and turns its outcome into a RunReport and an exit status. StepRecorder
 * keeps at most one open step, the last in the list, and closes it at the call's end, at a
 * failure, at the next call or when Steps is asked for. ReportOf then joins the steps it is given
 * with the outcome and the engine's failure report. No lock guards the steps, so Steps must not be
 * called while the engine can still report.
 */
#include "cli/run_report.h"

#include "core/report/failure_explanation.h"

#include <cstring>

#include "core/report/error_text.h"
#include "cli/exit_codes.h"

namespace quintaro::cli {

void StepRecorder::CallStarted(Phase phase)
{
    CloseOpenStep();
    StepRecord step;
    step.phase = phase;
    steps_.push_back(step);
    started_ = std::chrono::steady_clock::now();
    open_ = true;
}

void StepRecorder::CallEnded(Phase, std::chrono::milliseconds duration)
{
    // Once Failed has closed the step, a late end must not overwrite the duration measured there.
    if (!open_) return;
    steps_.back().duration = duration;
    open_ = false;
}

void StepRecorder::CallExchanged(Phase phase, const base::ExchangeRecord& exchange)
{
    // The exchange comes while its call is still open.
    if (open_ && steps_.back().phase == phase && !exchange.tlsVersion.empty())
        steps_.back().tlsVersion = exchange.tlsVersion;
}

void StepRecorder::CloseOpenStep()
{
    if (!open_) return;
    // Measured here because no end was reported; the steady clock keeps a change of the system
    // time out of it.
    steps_.back().duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    open_ = false;
}

std::vector<StepRecord> StepRecorder::Steps()
{
    CloseOpenStep();
    return steps_;
}

RunReport ReportOf(const RunOutcome& outcome, const RunState& state, std::vector<StepRecord> steps, int signal,
                   const std::optional<FailureReport>& failure)
{
    RunReport report;
    report.result = outcome.result;
    report.phase = outcome.phase;
    report.authorization = state.authorization;
    report.steps = std::move(steps);
    switch (outcome.result) {
    case RunResult::Approved:
    case RunResult::Refused: report.message = outcome.message; break;
    case RunResult::Error: report.message = ErrorBoxText(outcome.error); break;
    case RunResult::Aborted: {
        // Only a signal aborts the run; one that came once the run had
        // ended anyway changes nothing.
        report.signal = signal;
        // For SIGINT this gives "INT", so the text ends in SIGINT; for a number it does not know
        // it gives null, and the number itself is shown.
        const char* name = sigabbrev_np(signal);
        report.message = "Teste interrompido por " + (name ? "SIG" + std::string(name) : std::to_string(signal));
        break;
    }
    }
    if (failure && (outcome.result == RunResult::Error || outcome.result == RunResult::Refused)) {
        report.errorClass = failure->id;
        report.explanation = failure->explanation;
        report.serviceReason = failure->serviceReason;
        report.toolErrorOutput = failure->toolErrorOutput;
    }
    // Aborted passes here though not above, since an interrupted run can also leave an
    // authorization open.
    if (failure && outcome.result != RunResult::Approved) {
        report.unreversed = failure->unreversed;
        report.unreversedExplanation = failure->unreversedExplanation;
    }
    return report;
}

int ExitStatusOf(const RunReport& report)
{
    switch (report.result) {
    case RunResult::Approved: return kExitApproved;
    case RunResult::Refused: return kExitRefused;
    case RunResult::Error: return kExitError;
    case RunResult::Aborted: break;
    }
    // SIGINT, number 2, gives 128 + 2 = 130.
    return kExitSignalBase + report.signal;
}

RunReport ReportOfError(const std::exception_ptr& error)
{
    RunReport report;
    report.result = RunResult::Error;
    report.message = ErrorBoxText(error);
    ExplanationContext context;
    context.frontEnd = FrontEnd::Terminal;
    const FailureExplanation why = ExplainFailure(error, context);
    report.errorClass = why.id;
    report.explanation = why.explanation;
    return report;
}

} // namespace quintaro::cli
