#include "cli/text_summary.h"

namespace quintaro::cli {
namespace {

std::string PhaseName(Phase phase)
{
    return "fase " + std::to_string(static_cast<int>(phase)) + " (" + OperationName(phase) + ")";
}

} // namespace

std::string TextSummary(const RunReport& report)
{
    std::string text;
    const std::optional<FailureReport>& failure = report.failure;
    // First, in Portuguese, which phase failed and what failed; then the
    // system's own words, for support and searches.
    if (failure) text = failure->headline + "\n";
    switch (report.result) {
    case RunResult::Approved: text += "Aprovado: " + report.message + "\n"; break;
    case RunResult::Refused: text += "Recusado na " + PhaseName(report.phase) + ": " + report.message + "\n"; break;
    case RunResult::Error: text += "Erro na " + PhaseName(report.phase) + ": " + report.message + "\n"; break;
    case RunResult::Aborted: text += report.message + ", na " + PhaseName(report.phase) + "\n"; break;
    }
    if (failure && Explains(*failure)) {
        text += failure->explanation + "\n";
        if (!failure->serviceReason.empty()) text += kServiceReasonLabel + failure->serviceReason + "\n";
        if (!failure->toolErrorOutput.empty())
            text += std::string(kToolErrorOutputLabel) + "\n" + failure->toolErrorOutput + "\n";
    }
    if (!report.authorization.empty()) text += "Autorização: " + report.authorization + "\n";
    if (report.reversal) {
        const AutomaticReversal& reversal = *report.reversal;
        text += "Estorno enviado porque o teste parou: ";
        switch (reversal.result) {
        case RunResult::Approved: text += "aprovado: "; break;
        case RunResult::Refused: text += "recusado: "; break;
        case RunResult::Error: text += "erro: "; break;
        case RunResult::Aborted: text += "interrompido: "; break;
        }
        text += reversal.message + "\n";
    }
    if (failure && failure->unreversed) text += failure->unreversedExplanation + "\n";
    if (!report.steps.empty()) {
        text += "Chamadas: ";
        for (std::size_t i = 0; i < report.steps.size(); ++i)
            text += (i ? ", " : "") + std::string(OperationName(report.steps[i].phase)) + " " +
                    std::to_string(report.steps[i].duration.count()) + " ms";
        text += "\n";
    }
    if (!report.supportReport.empty()) text += "\n" + report.supportReport;
    return text;
}

} // namespace quintaro::cli
