// The engine as a command drives it from the terminal: its progress on the
// error stream, its calls recorded for the report, its record written, and
// each piece of work on a worker while the command's thread waits for it or
// for a signal.
#pragma once

#include <functional>
#include <ostream>

#include "core/report/run_transcript.h"
#include "core/report/support_report.h"
#include "cli/interrupts.h"
#include "cli/run_report.h"
#include "cli/terminal_reporter.h"

namespace quintaro::cli {

class TerminalEngine {
public:
    // live: progress is a terminal, whose line can be rewritten.
    TerminalEngine(RunServices services, RunTranscript& transcript, std::ostream& progress, bool live);
    TerminalEngine(const TerminalEngine&) = delete;
    TerminalEngine& operator=(const TerminalEngine&) = delete;

    // Runs the work on a worker; the first signal aborts it. The record
    // gets its result.
    RunOutcome Run(const std::function<RunOutcome(RunEngine&)>& work, const Interrupts& interrupts);
    // The first signal that came, 0 when none.
    int Signal() const { return signal_; }
    const RunState& State() const { return engine_.State(); }

    // The report of the last work, with the calls of all so far and what
    // came from outside masked.
    RunReport ReportOf(const RunOutcome& outcome);
    // Says where the record is, or why there is none; fills it in the report.
    void TellRecord(RunReport& report);
    // The report for support of the work so far, once its record is told.
    std::string SupportReportOf(const RunReport& report);
    // The facts that report is made of, passwords not yet masked.
    SupportFacts SupportFactsOf(const RunReport& report);

private:
    RunTranscript& transcript_;
    std::ostream& progress_;
    TerminalReporter reporter_;
    SupportRecorder recorder_;
    SupportFacts destination_;  // where the calls go, for the report
    RunEngine engine_;
    int signal_ = 0;
};

} // namespace quintaro::cli
