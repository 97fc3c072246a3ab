#include "window/command_line.h"

#include <sysexits.h>

#include <algorithm>

namespace quintaro {
namespace {

constexpr std::string_view kHelpOption = "--help";
constexpr std::string_view kVersionOption = "--version";
constexpr std::string_view kVersion = QUINTARO_VERSION;

void PrintHelp(const ProgramHelp& help, std::ostream& out)
{
    out << "Uso: " << help.name << " [OPÇÃO]\n"
        << "\n"
        << help.summary << "\n"
        << "\n"
        << "Opções:\n"
        << "  " << kHelpOption << "     mostra esta ajuda e sai\n"
        << "  " << kVersionOption << "  mostra a versão e sai\n";
}

} // namespace

std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, const ProgramHelp& help,
                                     std::ostream& out, std::ostream& err)
{
    if (arguments.empty()) return std::nullopt;
    for (const std::string_view argument : arguments) {
        if (argument != kHelpOption && argument != kVersionOption) {
            err << help.name << ": argumento desconhecido '" << argument << "'; veja '" << help.name << ' '
                << kHelpOption << "'\n";
            return EX_USAGE;
        }
    }
    if (std::ranges::find(arguments, kHelpOption) != arguments.end()) PrintHelp(help, out);
    else out << help.name << ' ' << kVersion << '\n';
    return EX_OK;
}

} // namespace quintaro
