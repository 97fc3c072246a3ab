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
    switch (report.result) {
    case RunResult::Approved: text = "Aprovado: " + report.message + "\n"; break;
    case RunResult::Refused: text = "Recusado na " + PhaseName(report.phase) + ": " + report.message + "\n"; break;
    case RunResult::Error: text = "Erro na " + PhaseName(report.phase) + ": " + report.message + "\n"; break;
    case RunResult::Aborted: text = report.message + ", na " + PhaseName(report.phase) + "\n"; break;
    }
    if (!report.explanation.empty()) text += report.explanation + "\n";
    if (!report.serviceReason.empty()) text += "Motivo dado pelo serviço: " + report.serviceReason + "\n";
    if (!report.toolErrorOutput.empty()) text += std::string(kToolErrorOutputLabel) + "\n" + report.toolErrorOutput + "\n";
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
    if (report.unreversed) text += report.unreversedExplanation + "\n";
    if (!report.steps.empty()) {
        text += "Chamadas: ";
        for (std::size_t i = 0; i < report.steps.size(); ++i)
            text += (i ? ", " : "") + std::string(OperationName(report.steps[i].phase)) + " " +
                    std::to_string(report.steps[i].duration.count()) + " ms";
        text += "\n";
    }
    return text;
}

} // namespace quintaro::cli
