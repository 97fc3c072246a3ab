/*
 * Runs the service checks on a worker, printing each part's line as it ends, then judges what was
 * found and, unless interrupted, runs the station check on a second worker. This thread waits on
 * each worker while handling signals, and the worker's second callback raises the abort for its
 * own check. The station's findings are reported but do not change the verdict; a signal during
 * that check does change the exit status.
 */
#include "cli/diagnose_command.h"

#include "cli/diagnosis_json.h"
#include "cli/diagnosis_text.h"
#include "cli/exit_codes.h"
#include "cli/worker_thread.h"
#include "base/abort_signal.h"
#include "core/diagnosis/diagnosis_verdict.h"
#include "core/diagnosis/service_diagnosis.h"
#include "core/diagnosis/station_diagnosis.h"
#include "core/settings/program_path.h"
#include "core/settings/settings_file.h"
#include "core/text/digits.h"

namespace quintaro::cli {

using base::Diagnosis;
using base::DiagnosisPart;

namespace {

// The pharmacy's CNPJ as saved, for the tool's query; none when unreadable.
std::string SavedCnpj()
{
    try {
        return DigitsOf(LoadSavedFields(SettingsPath()).cnpj);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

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
    // The callback writes to lines while the work runs, so this thread writes nothing there until
    // Join has returned.
    WorkerThread<Diagnosis> work(
        [&] {
            return DiagnoseService(diagnosis, [&lines](const Diagnosis& d, DiagnosisPart part) {
                lines << PartLine(d, part) << std::flush;
            });
        },
        [&abort] { abort->Raise(); });
    int signal = work.WaitHandlingSignals(interrupts);
    const Diagnosis found = work.Join();
    const DiagnosisVerdict verdict = Judge(found);

    lines << UncheckedLines(found);
    // The station tool, as phase 1 would ask it, unless the diagnosis was stopped.
    std::optional<StationCheck> station;
    if (!found.interrupted) {
        // Separate from the first, so an abort raised too late to interrupt the service checks
        // does not carry over. Declared before the worker, it also outlives it.
        const auto stationAbort = base::AbortSignal::Create();
        WorkerThread<StationCheck> check(
            [&] {
                return CheckStation(StationToolFolders(ProgramFolder(), SettingsPath()), SavedCnpj(),
                                    stationAbort.get(), [&progress](const std::string& text) {
                                        progress << text << "\n" << std::flush;
                                    });
            },
            [&stationAbort] { stationAbort->Raise(); });
        const int stationSignal = check.WaitHandlingSignals(interrupts);
        if (stationSignal == 0) {
            station = check.Join();
            lines << StationLines(*station) << std::flush;
        } else {
            // No Join here: station stays empty, which the exit status below relies on.
            signal = stationSignal;
        }
    }
    if (options.json) {
        lines << VerdictLines(found, verdict, signal) << std::flush;
        result << DiagnosisJson(found, verdict, VerdictText(found, verdict, signal), station);
    } else {
        result << VerdictLines(found, verdict, signal);
    }
    result.flush();
    // Without an interruption, station is empty only when a signal ended its wait. SIGINT, which
    // is 2, gives 128 + 2 = 130.
    if (found.interrupted || !station) return kExitSignalBase + signal;
    return verdict.Usable() ? kExitApproved : kExitError;
}

} // namespace quintaro::cli
