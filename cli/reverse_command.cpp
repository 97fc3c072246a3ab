/*
 * Reverses one authorization and returns the exit status of its report. The target comes from a
 * run's record or from the options, and production consent is settled before the settings are
 * loaded and missing passwords asked for. The completed fields then settle the CNPJ, and the
 * engine runs the reversal alongside a transcript. Unusable options and refused consent leave as
 * exceptions, while settings that fail to load become a report.
 */
#include "cli/reverse_command.h"

#include "core/text/digits.h"
#include "core/settings/program_path.h"
#include "core/report/run_transcript.h"
#include "core/settings/settings_file.h"
#include "cli/json_report.h"
#include "cli/pharmacy_fields.h"
#include "cli/production_consent.h"
#include "cli/reversal_record.h"
#include "cli/run_report.h"
#include "cli/run_services.h"
#include "cli/shell_word.h"
#include "cli/terminal_engine.h"
#include "cli/text_summary.h"

namespace quintaro::cli {
namespace {

int Report(const RunReport& report, const ReverseOptions& options, std::ostream& result)
{
    result << (options.json ? JsonReport(report) : TextSummary(report));
    result.flush();
    return ExitStatusOf(report);
}

// What to reverse: the record's, which must be of the environment the
// options name; else the options' own.
OpenAuthorization Target(const ReverseOptions& options)
{
    if (options.record.empty()) {
        OpenAuthorization open;
        open.authorization = options.authorization;
        open.barcode = options.barcode;
        open.environment = options.production ? Environment::Production : Environment::Homologation;
        // The CNPJ stays empty here; ReverseAuthorization fills it from the completed fields.
        return open;
    }
    OpenAuthorization open = ReadReversalRecord(options.record);
    // ReadReversalRecord has already refused a record of the Local environment.
    const bool production = open.environment == Environment::Production;
    if (production && !options.production)
        throw UsageError("--registro: o teste deste registro foi feito em produção; para estorná-lo, acrescente "
                     "--producao");
    // A sale registered at an address given to the run is not the
    // service's: without an address of its own, the reversal would go there.
    if (!open.address.empty() && options.endpoint.empty())
        throw UsageError("--registro: o teste deste registro foi feito em " + open.address +
                         ", não no serviço Farmácia Popular; para estorná-lo lá, acrescente --endpoint " +
                         ShellWord(open.address) + " (e o --ca-file do teste); nada foi enviado");
    if (!production && options.production)
        throw UsageError("--registro: o teste deste registro foi feito em homologação; para estorná-lo, tire --producao");
    return open;
}

} // namespace

int ReverseAuthorization(const ReverseOptions& options, EnvironmentPasswords& environment,
                         const Interrupts& interrupts, std::ostream& result, std::ostream& progress,
                         bool progressIsTerminal)
{
    // Comes before the consent, so that a record at odds with the options is refused without the
    // operator being asked.
    OpenAuthorization open = Target(options);
    ConfirmProduction(options, "o estorno da autorização " + open.authorization + ", uma venda real, será registrado", interrupts,
                      progress);
    const std::string settingsPath = SettingsPath();
    Credentials fields;
    try {
        fields = LoadSavedFields(settingsPath);
    } catch (const std::exception&) {
        // With --json the load failure thus reaches result as JSON too, like a finished run.
        return Report(ReportOfError(std::current_exception()), options, result);
    }
    // The CNPJ phase 1 sent, when the record says it.
    PharmacyChoice pharmacy = options;
    // Put in as if given with --cnpj, the record's CNPJ replaces both the option's and the
    // settings file's.
    if (!open.cnpj.empty()) pharmacy.cnpj = open.cnpj;
    CompleteFields(fields, pharmacy, environment, interrupts);
    // Digits alone, the form a record's CNPJ must have: 12.345.678/0001-95 becomes 12345678000195.
    open.cnpj = DigitsOf(fields.cnpj);

    // Only the service's options count: nothing is saved.
    RunOptions service;
    // Assigns just the ServiceChoice part; the other members of service keep their defaults.
    static_cast<ServiceChoice&>(service) = options;
    RunServices services =
        TerminalRunServices(service, std::make_shared<const Credentials>(fields), settingsPath, ProgramFolder());
    RunTranscript transcript(options.transcript.empty()
                                 ? TranscriptFile::InFolder(TranscriptFolder(), std::chrono::system_clock::now())
                                 : TranscriptFile::AtPath(options.transcript),
                             open, "quintaro-cli", DestinationOf(services), fields);

    // The services are moved away here, so DestinationOf has to read them before this line.
    TerminalEngine engine(std::move(services), transcript, progress, progressIsTerminal);
    const RunOutcome outcome = engine.Run([&open](RunEngine& run) { return run.Reverse(open); }, interrupts);
    transcript.RunEnded(outcome);
    RunReport report = engine.ReportOf(outcome);
    engine.TellRecord(report);
    transcript.FactsKept(engine.SupportFactsOf(report));
    if (options.supportReport) report.supportReport = engine.SupportReportOf(report);
    return Report(report, options, result);
}

} // namespace quintaro::cli
