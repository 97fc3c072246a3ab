#include "cli/diagnose_command.h"

#include "cli/diagnosis_json.h"
#include "cli/diagnosis_text.h"
#include "cli/exit_codes.h"
#include "cli/worker_thread.h"
#include "base/abort_signal.h"
#include "core/diagnosis/diagnosis_verdict.h"
#include "core/diagnosis/service_diagnosis.h"

namespace quintaro::cli {

using base::Diagnosis;
using base::DiagnosisPart;

int Diagnose(const DiagnoseOptions& options, const Interrupts& interrupts, std::ostream& result,
             std::ostream& progress)
{
    const auto abort = base::AbortSignal::Create();
    DiagnosisRequest diagnosis;
    diagnosis.production = options.production;
    diagnosis.endpoint = options.endpoint;
    diagnosis.caFile = options.caFile;
    diagnosis.abort = abort;

    std::ostream& lines = options.json ? progress : result;
    lines << DiagnosisHeading(DiagnosisAddress(diagnosis)) << std::flush;
    WorkerThread<Diagnosis> work(
        [&] {
            return DiagnoseService(diagnosis, [&lines](const Diagnosis& d, DiagnosisPart part) {
                lines << PartLine(d, part) << std::flush;
            });
        },
        [&abort] { abort->Raise(); });
    const int signal = work.WaitHandlingSignals(interrupts);
    const Diagnosis found = work.Join();
    const DiagnosisVerdict verdict = Judge(found);

    lines << UncheckedLines(found);
    if (options.json) {
        lines << VerdictLines(found, verdict, signal) << std::flush;
        result << DiagnosisJson(found, verdict, VerdictText(found, verdict, signal));
    } else {
        result << VerdictLines(found, verdict, signal);
    }
    result.flush();
    if (found.interrupted) return kExitSignalBase + signal;
    return verdict.Usable() ? kExitApproved : kExitError;
}

} // namespace quintaro::cli
