// The command line of a program that takes no arguments but the two every
// installed program answers: --help and --version. They are answered before
// anything else starts (no display, no settings), so that a terminal, the
// package's checks and the man page generator can ask without a desktop.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string_view>

namespace quintaro {

struct ProgramHelp {
    std::string_view name;    // the command, as typed
    std::string_view summary; // one paragraph, lines already broken
};

// The program's exit status when the command line says it should not start:
// 0 after the help or "<name> <version>" on out; EX_USAGE (64) after one
// line on err for any other argument. None when there are no arguments.
std::optional<int> AnswerCommandLine(std::span<const char* const> arguments, const ProgramHelp& help,
                                     std::ostream& out, std::ostream& err);

} // namespace quintaro
