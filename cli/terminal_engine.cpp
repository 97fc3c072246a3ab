/*
 * Drives a RunEngine for a terminal command. Run puts each piece of work on a worker, turns a
 * signal into Abort and waits for the result, while the transcript, the reporter and the recorder
 * observe the same engine. ReportOf, TellRecord and SupportReportOf come afterwards in that order,
 * because the support report takes its message from the first and its record path from the second.
 */
#include "cli/terminal_engine.h"

#include "cli/worker_thread.h"

namespace quintaro::cli {
namespace {

RunServices WithRecord(RunServices services, const RunTranscript& transcript)
{
    services.frontEnd = FrontEnd::Terminal;
    // Asked each time it is needed, since writing the record may fail later on; the transcript
    // must outlive the engine.
    services.recordPath = [&transcript] {
        return transcript.File().Problem().empty() ? transcript.File().Path().string() : std::string();
    };
    return services;
}

} // namespace

// Members are set in the order the class declares them, so destination_ reads services while it is
// still whole, and engine_ moves it away afterwards.
TerminalEngine::TerminalEngine(RunServices services, RunTranscript& transcript, std::ostream& progress, bool live)
    : transcript_(transcript),
      progress_(progress),
      reporter_(progress, live),
      destination_(DestinationOf(services)),
      engine_(WithRecord(std::move(services), transcript), {&transcript, &reporter_, &recorder_})
{
}

RunOutcome TerminalEngine::Run(const std::function<RunOutcome(RunEngine&)>& work, const Interrupts& interrupts)
{
    WorkerThread<RunOutcome> worker([this, &work] { return work(engine_); }, [this] { engine_.Abort(); });
    const int signal = worker.WaitHandlingSignals(interrupts);
    // A later run does not replace the first signal: 2 during the run and 15 during its reversal
    // leave 2.
    if (signal_ == 0) signal_ = signal;
    RunOutcome outcome = worker.Join();
    reporter_.EndLiveLine();
    return outcome;
}

RunReport TerminalEngine::ReportOf(const RunOutcome& outcome)
{
    // Qualified, because the member function of the same name hides the free one.
    RunReport report = cli::ReportOf(outcome, engine_.State(), recorder_.Steps(), signal_, recorder_.Failure());
    // The service's message or the error's text may quote a password.
    report.message = transcript_.Masked(report.message);
    // A password may be part of the CNPJ: kept out of what people see, as
    // the record keeps it.
    if (report.failure && report.failure->unreversed)
        report.failure->unreversed->cnpj = transcript_.Masked(report.failure->unreversed->cnpj);
    return report;
}

SupportFacts TerminalEngine::SupportFactsOf(const RunReport& report)
{
    SupportFacts facts = recorder_.Facts(destination_);
    facts.machine = ThisMachine("quintaro-cli");
    facts.message = report.message;
    facts.failure = report.failure;
    facts.recordPath = report.transcript;
    return facts;
}

std::string TerminalEngine::SupportReportOf(const RunReport& report)
{
    // The facts come unmasked, so the finished text is masked as a whole.
    return transcript_.Masked(SupportReport(SupportFactsOf(report)));
}

void TerminalEngine::TellRecord(RunReport& report)
{
    // The command does not fail for its record: said once, here.
    if (const std::string& problem = transcript_.File().Problem(); problem.empty()) {
        report.transcript = transcript_.File().Path().string();
        progress_ << "Registro do teste: " << report.transcript << "\n";
    } else {
        progress_ << "Não foi possível gravar o registro do teste: " << problem << "\n";
    }
    progress_.flush();
}

} // namespace quintaro::cli
