// The run's progress as the terminal program prints it: a line per status
// text, the countdown rewritten in place on a terminal only.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "cli/terminal_reporter.h"

namespace {

using quintaro::Phase;
using quintaro::cli::TerminalReporter;

std::string Countdown(int secondsLeft)
{
    return "Aguardando " + std::to_string(secondsLeft) + " segundos para a próxima fase...";
}

// What the engine reports from the first call to the second one's answer,
// with two countdown steps in between.
void ReportPhasesOneAndTwo(TerminalReporter& reporter)
{
    reporter.StatusChanged("Enviando Solicitação");
    reporter.StatusChanged("Solicitação Aprovada");
    for (int secondsLeft : {1, 0}) reporter.CountdownStep(secondsLeft, Countdown(secondsLeft));
    reporter.Refused(Phase::AuthorizationConfirmation, "Autorização não encontrada");
    reporter.StatusChanged("Autorização Reprovada");
}

TEST(TerminalReporter, OneLinePerStatusTextAndALiveCountdownOnATerminal)
{
    const struct {
        const char* name;
        bool live;
        std::string expected;
    } cases[] = {
        {"a log or CI", false,
         "Enviando Solicitação\nSolicitação Aprovada\n" + Countdown(1) + "\n" + Countdown(0) +
             "\nAutorização Reprovada\n"},
        {"a terminal", true,
         "Enviando Solicitação\nSolicitação Aprovada\n\r" + Countdown(1) + "\r" + Countdown(0) +
             "\nAutorização Reprovada\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        TerminalReporter reporter(out, c.live);
        ReportPhasesOneAndTwo(reporter);
        EXPECT_EQ(out.str(), c.expected);
    }
}

TEST(TerminalReporter, AShorterLiveTextCoversTheLongerOneBeforeIt)
{
    std::ostringstream out;
    TerminalReporter reporter(out, true);
    reporter.CountdownStep(10, "Aguardando 10");
    reporter.CountdownStep(9, "Aguardando 9");
    // An abort leaves the live line open; ending it leaves the terminal on a fresh line.
    reporter.EndLiveLine();
    reporter.EndLiveLine();
    EXPECT_EQ(out.str(), "\rAguardando 10\rAguardando 9 \rAguardando 9\n");
}

} // namespace
