// The run's progress on the terminal's error stream: one line per status
// text, as the window's status bar shows them. On a terminal the countdown
// rewrites one live line; elsewhere (a log, CI) each step is a line.
#pragma once

#include <ostream>

#include "core/run/run_engine.h"

namespace quintaro::cli {

class TerminalReporter : public RunObserver {
public:
    // live: out is a terminal, whose line can be rewritten.
    TerminalReporter(std::ostream& out, bool live) : out_(out), live_(live) {}

    void StatusChanged(const std::string& text) override;
    void CountdownStep(int secondsLeft, const std::string& text) override;
    // The service's message and the error go to the summary, not here.
    void Refused(Phase, const std::string&) override { EndLiveLine(); }
    void Succeeded(const std::string&) override { EndLiveLine(); }
    void Failed(Phase, const std::exception_ptr&) override { EndLiveLine(); }

    // Ends a countdown line left open, as an abort leaves it.
    void EndLiveLine();

private:
    std::ostream& out_;
    bool live_;
    bool lineOpen_ = false;       // a live line is shown without its line break
    std::size_t lineLength_ = 0;
};

} // namespace quintaro::cli
