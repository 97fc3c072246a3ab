#include "cli/run_command.h"

#include "core/text/digits.h"
#include "core/settings/program_path.h"
#include "core/report/run_transcript.h"
#include "core/settings/settings_file.h"
#include "cli/exit_codes.h"
#include "cli/json_report.h"
#include "core/run/observer_fan_out.h"
#include "cli/run_report.h"
#include "cli/run_services.h"
#include "cli/terminal_reporter.h"
#include "cli/text_summary.h"
#include "cli/worker_thread.h"

namespace quintaro::cli {
namespace {

// The fields the run needs but neither the settings file nor an option gave.
void RequireFields(const Credentials& fields)
{
    const auto missing = [](const char* what, const char* option) {
        return UsageError(std::string("falta ") + what + ": informe " + option +
                          " (ou grave-o no Quintaro.ini com --salvar)");
    };
    // A masked field left blank holds its literals alone.
    if (DigitsOf(fields.cnpj).empty()) throw missing("o CNPJ da farmácia", "--cnpj");
    if (fields.pharmacyLogin.find_first_not_of(' ') == std::string::npos)
        throw missing("o login da farmácia", "--login");
    if (DigitsOf(fields.sellerCpf).empty()) throw missing("o CPF do vendedor", "--cpf-vendedor");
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

int Report(const RunReport& report, const RunOptions& options, std::ostream& result)
{
    result << (options.json ? JsonReport(report) : TextSummary(report));
    result.flush();
    return ExitStatusOf(report);
}

} // namespace

int RunTest(const RunOptions& options, EnvironmentPasswords& environment, const Interrupts& interrupts,
            std::ostream& result, std::ostream& progress, bool progressIsTerminal)
{
    const std::string settingsPath = SettingsPath();
    Credentials fields;
    try {
        fields = LoadSavedFields(settingsPath);
    } catch (const std::exception&) {
        return Report(ReportOfError(std::current_exception()), options, result);
    }
    if (options.cnpj) fields.cnpj = *options.cnpj;
    if (options.pharmacyLogin) fields.pharmacyLogin = *options.pharmacyLogin;
    if (options.sellerCpf) fields.sellerCpf = *options.sellerCpf;
    RequireFields(fields);
    CompletePasswords(fields, environment, interrupts);

    const RunChoices choices = ChoicesOf(options);
    RunTranscript transcript(options.transcript.empty()
                                 ? TranscriptFile::InFolder(TranscriptFolder(), std::chrono::system_clock::now())
                                 : TranscriptFile::AtPath(options.transcript),
                             "quintaro-cli", choices);
    transcript.AddSecret(fields.pharmacyPassword);
    transcript.AddSecret(fields.sellerPassword);

    TerminalReporter reporter(progress, progressIsTerminal);
    StepRecorder recorder;
    ObserverFanOut observer{&transcript, &reporter, &recorder};
    RunServices services =
        TerminalRunServices(options, std::make_shared<const Credentials>(fields), settingsPath, ProgramFolder());
    services.frontEnd = FrontEnd::Terminal;
    services.recordPath = [&transcript] {
        return transcript.File().Problem().empty() ? transcript.File().Path().string() : std::string();
    };
    RunEngine engine(std::move(services), observer);
    WorkerThread<RunOutcome> run([&engine, choices] { return engine.Run(choices); },
                                 [&engine] { engine.Abort(); });
    const int signal = run.WaitHandlingSignals(interrupts);
    const RunOutcome outcome = run.Join();
    reporter.EndLiveLine();
    transcript.RunEnded(outcome);

    RunReport report = ReportOf(outcome, engine.State(), recorder.Steps(), signal, recorder.Failure());
    // The service's message or the error's text may quote a password.
    report.message = transcript.Masked(report.message);
    // The run does not fail for its transcript: said once, here.
    if (const std::string& problem = transcript.File().Problem(); problem.empty()) {
        report.transcript = transcript.File().Path().string();
        progress << "Registro do teste: " << report.transcript << "\n";
    } else {
        progress << "Não foi possível gravar o registro do teste: " << problem << "\n";
    }
    progress.flush();
    return Report(report, options, result);
}

} // namespace quintaro::cli
