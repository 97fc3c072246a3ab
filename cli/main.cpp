// quintaro-cli: the window's test run from a terminal, for scripts and CI,
// the reversal of what a stopped run left, a diagnosis of the way to the
// service, and a stand-in authorizer to try it all against.
// This file dispatches the command line; each command lives in its own.
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <variant>

#include "core/secrets/core_dumps.h"
#include "cli/diagnose_command.h"
#include "cli/exit_codes.h"
#include "cli/help_text.h"
#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/password_sources.h"
#include "cli/reverse_command.h"
#include "cli/run_command.h"
#include "cli/stand_in_command.h"
#include "cli/support_report_command.h"

namespace {

using namespace quintaro::cli;

template <class... Handlers>
struct Dispatch : Handlers... {
    using Handlers::operator()...;
};

} // namespace

int main(int argc, char** argv)
{
    // Before any password is read or typed.
    quintaro::ForbidCoreDumps();
    // Both before any thread starts: the environment and the signal mask
    // belong to the whole process.
    EnvironmentPasswords environment;
    std::optional<Interrupts> interrupts;
    try {
        interrupts.emplace();
    } catch (const std::exception& e) {
        std::cerr << kProgramName << ": " << e.what() << '\n';
        return kExitError;
    }
    // The date separator and the station tool's character set are the user's.
    std::setlocale(LC_ALL, "");

    try {
        const Invocation invocation = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        return std::visit(Dispatch{
                              [](const HelpRequest& help) {
                                  std::cout << HelpText(help.command) << std::flush;
                                  return kExitApproved;
                              },
                              [](const VersionRequest&) {
                                  std::cout << VersionText() << std::flush;
                                  return kExitApproved;
                              },
                              [&](const RunOptions& options) {
                                  return RunTest(options, environment, *interrupts, std::cout, std::cerr,
                                                 ::isatty(STDERR_FILENO) == 1);
                              },
                              [&](const DiagnoseOptions& options) {
                                  return Diagnose(options, *interrupts, std::cout, std::cerr);
                              },
                              [&](const ReverseOptions& options) {
                                  return ReverseAuthorization(options, environment, *interrupts, std::cout,
                                                              std::cerr, ::isatty(STDERR_FILENO) == 1);
                              },
                              [&](const StandInCommandOptions& options) {
                                  return ServeStandIn(options, environment, *interrupts, std::cout, std::cerr);
                              },
                              [](const SupportReportOptions& options) {
                                  return PrintSupportReport(options, std::cout, std::cerr);
                              },
                          },
                          invocation);
    } catch (const UsageError& e) {
        std::cerr << kProgramName << ": " << e.what() << '\n';
        return kExitUsage;
    } catch (const InterruptedError& e) {
        return kExitSignalBase + e.Signal();
    } catch (const std::exception& e) {
        std::cerr << kProgramName << ": " << e.what() << '\n';
        return kExitError;
    }
}
