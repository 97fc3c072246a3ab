/*
 * Answers a command line that asks for help or the version and refuses anything else; with no
 * arguments it returns nothing, which tells the caller to go on and start the program. All
 * arguments are checked before anything reaches the normal output, so one unknown word rejects the
 * whole line.
 */
#include "app/core/command_line.h"

#include <sysexits.h>

#include <algorithm>

namespace quintaro {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kVersion = QUINTARO_VERSION;

void PrintHelp(const ProgramHelp& help, std::ostream& out)
{
    out << "Usage: " << help.name << " [OPTION]\n"
        << help.summary << "\n"
        << "\n"
        << "Options:\n"
        << "  " << kHelpOption << "     show this help and exit\n"
        << "  " << kVersionOption << "  show the version number and exit\n";
}

} // namespace

std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, const ProgramHelp& help,
                                     std::ostream& out, std::ostream& err)
{
    if (arguments.empty()) return std::nullopt;
    for (const std::string_view argument : arguments) {
        if (argument != kHelpOption && argument != kVersionOption) {
            err << help.name << ": unrecognized argument '" << argument << "'; see '" << help.name << ' '
                << kHelpOption << "'\n";
            return EX_USAGE;
        }
    }
    // Help wins when both options are given, in either order. Otherwise what is left can only be
    // --version, once or repeated.
    if (std::ranges::find(arguments, kHelpOption) != arguments.end()) PrintHelp(help, out);
    else out << help.name << ' ' << kVersion << '\n';
    return EX_OK;
}

} // namespace quintaro
