#include "cli/diagnose_command.h"

#include "cli/diagnosis_json.h"
#include "cli/diagnosis_text.h"
#include "cli/exit_codes.h"
#include "cli/worker_thread.h"
#include "authorizer/connection_diagnosis.h"
#include "authorizer/endpoints.h"
#include "authorizer/service_types.h"

namespace quintaro::cli {

using authorizer::Diagnosis;
using authorizer::DiagnosisPart;
using authorizer::DiagnosisVerdict;

int Diagnose(const DiagnoseOptions& options, const Interrupts& interrupts, std::ostream& result,
             std::ostream& progress)
{
    const auto abort = authorizer::AbortSignal::Create();
    authorizer::DiagnosisOptions diagnosis;
    diagnosis.homologation = !options.production;
    diagnosis.address = authorizer::ServiceAddress(options.endpoint, !options.production);
    diagnosis.caFile = options.caFile;
    diagnosis.abort = abort;

    std::ostream& lines = options.json ? progress : result;
    lines << DiagnosisHeading(diagnosis.address) << std::flush;
    WorkerThread<Diagnosis> work(
        [&] {
            return authorizer::DiagnoseConnection(diagnosis, [&lines](const Diagnosis& d, DiagnosisPart part) {
                lines << PartLine(d, part) << std::flush;
            });
        },
        [&abort] { abort->Raise(); });
    const int signal = work.WaitHandlingSignals(interrupts);
    const Diagnosis found = work.Join();
    const DiagnosisVerdict verdict = authorizer::Judge(found);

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
