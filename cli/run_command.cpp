#include "cli/run_command.h"

#include <optional>

#include "core/run/service_address.h"
#include "core/run/trial_station_dna.h"
#include "core/settings/program_path.h"
#include "core/report/run_transcript.h"
#include "core/settings/settings_file.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "cli/junit_report.h"
#include "cli/report_file.h"
#include "cli/pharmacy_fields.h"
#include "cli/production_consent.h"
#include "cli/run_report.h"
#include "cli/run_services.h"
#include "cli/terminal_engine.h"
#include "cli/text_summary.h"
#include "standin/trial_stand_in.h"

namespace quintaro::cli {
namespace {

int Report(const RunReport& report, const RunOptions& options, std::ostream& result,
           std::optional<ReportFile>& junit, const std::string& address)
{
    const Environment environment = options.localAuthorizer ? Environment::Local
                                    : options.production    ? Environment::Production
                                                            : Environment::Homologation;
    // The JUnit file goes first, so if writing it throws, nothing has reached result yet.
    if (junit) junit->Write(JUnitOfRun(report, {environment, address}));
    result << (options.json ? JsonReport(report) : TextSummary(report));
    result.flush();
    return ExitStatusOf(report);
}

// A run that stopped with its authorization open, for any reason but a
// signal, under --estornar-se-parar.
bool ReversesNow(const RunOptions& options, const RunOutcome& outcome, const TerminalEngine& engine)
{
    return options.reverseOnStop && engine.State().open &&
           (outcome.result == RunResult::Refused || outcome.result == RunResult::Error);
}

// The trial pharmacy's fields, which the local stand-in accepts.
Credentials TrialFields()
{
    const standin::TrialPharmacy& trial = standin::Trial();
    // Filled by position, so the values must keep the order in which Credentials declares its
    // members.
    return Credentials{trial.cnpj, trial.accounts.pharmacyLogin, trial.accounts.pharmacyPassword,
                       trial.sellerCpf, trial.accounts.sellerPassword};
}

// Where the run goes: the local stand-in's address and CA, and a station
// tool that may be missing.
RunServices LocalServices(RunServices services, const standin::TrialStandIn& local, const std::string& programFolder,
                          const std::string& settingsPath)
{
    services.environment = Environment::Local;
    services.scenarioLine = [&local] { return local.ScenarioLineOfLastCall(); };
    services.serviceOptions.address = local.Url();
    services.serviceOptions.caFile = local.CaFile().string();
    services.stationDna = [folders = StationToolFolders(programFolder, settingsPath)](
                              const StationDnaQuery& query, const base::AbortSignal& abort,
                              const StationToolStatus& status) { return TrialStationDna(folders, query, &abort, status);
    };
    return services;
}

} // namespace

int RunTest(const RunOptions& options, EnvironmentPasswords& environment, const Interrupts& interrupts,
            std::ostream& result, std::ostream& progress, bool progressIsTerminal)
{
    // Before anything else: a report asked for that cannot be written stops the run.
    std::optional<ReportFile> junit;
    if (!options.junit.empty()) junit.emplace(options.junit, ReportFile::Mode::Replace);
    ConfirmProduction(options, "uma venda real será registrada (e estornada na fase 4)", interrupts, progress);
    const std::string settingsPath = SettingsPath();
    std::string address = RunAddress(options.endpoint, options.production);
    Credentials fields;
    std::optional<standin::TrialStandIn> local;
    if (options.localAuthorizer) {
        fields = TrialFields();
    } else {
        try {
            fields = LoadSavedFields(settingsPath);
        } catch (const std::exception&) {
            // No engine or transcript exists yet, so an unreadable settings file is reported from
            // here, as an error run with no steps.
            return Report(ReportOfError(std::current_exception()), options, result, junit, address);
        }
    }
    CompleteFields(fields, options, environment, interrupts);
    if (options.localAuthorizer) {
        local.emplace(options.scenario);
        address = local->Url();
        progress << "Autorizador local em " << local->Url() << "\n" << std::flush;
    }

    RunServices services =
        TerminalRunServices(options, std::make_shared<const Credentials>(fields), settingsPath, ProgramFolder());
    if (local) services = LocalServices(std::move(services), *local, ProgramFolder(), settingsPath);
    const RunChoices choices = ChoicesOf(options);
    // DestinationOf has to read services here, before the engine takes them by move below.
    RunTranscript transcript(options.transcript.empty()
                                 ? TranscriptFile::InFolder(TranscriptFolder(), std::chrono::system_clock::now())
                                 : TranscriptFile::AtPath(options.transcript),
                             "quintaro-cli", choices, DestinationOf(services), fields);

    TerminalEngine engine(std::move(services), transcript, progress, progressIsTerminal);
    const RunOutcome outcome = engine.Run([&choices](RunEngine& run) { return run.Run(choices); }, interrupts);
    transcript.RunEnded(outcome);
    RunReport report = engine.ReportOf(outcome);

    if (ReversesNow(options, outcome, engine)) {
        // A copy, because the engine's own state may change while Reverse works on it.
        const OpenAuthorization open = *engine.State().open;
        const RunOutcome reversal = engine.Run([&open](RunEngine& run) { return run.Reverse(open); }, interrupts);
        transcript.ReversalEnded(reversal);
        const RunReport reversed = engine.ReportOf(reversal);
        // The engine's recorder goes on through both pieces of work, so these steps replace the
        // earlier ones instead of being appended: three calls and a reversal give four.
        report.steps = reversed.steps;
        // The run's own result is left alone, so a refused run still exits with 1 even when its
        // reversal was approved.
        report.reversal = AutomaticReversal{reversal.result, reversed.message};
        // What the reversal left open is what the run leaves.
        if (report.failure) {
            report.failure->unreversed = reversed.failure ? reversed.failure->unreversed : std::nullopt;
            report.failure->unreversedExplanation = reversed.failure ? reversed.failure->unreversedExplanation : "";
        }
    }
    // Has to come before the next two lines: it fills in report.transcript, which SupportFactsOf
    // copies as the record's path.
    engine.TellRecord(report);
    transcript.FactsKept(engine.SupportFactsOf(report));
    if (options.supportReport) report.supportReport = engine.SupportReportOf(report);
    return Report(report, options, result, junit, address);
}

} // namespace quintaro::cli
