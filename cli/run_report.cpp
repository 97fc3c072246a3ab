#include "cli/run_report.h"

#include "core/report/failure_explanation.h"

#include <cstring>

#include "core/report/error_text.h"
#include "cli/exit_codes.h"

namespace quintaro::cli {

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
        const char* name = sigabbrev_np(signal);
        report.message = "Teste interrompido por " + (name ? "SIG" + std::string(name) : std::to_string(signal));
        break;
    }
    }
    if (outcome.result != RunResult::Approved) report.failure = failure;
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
    FailureReport failure;
    failure.kind = why.kind;
    failure.id = why.id;
    failure.headline = why.headline;
    failure.message = report.message;
    failure.explanation = why.explanation;
    failure.operation = OperationName(Phase::PreAuthorization);
    report.failure = failure;
    return report;
}

} // namespace quintaro::cli
