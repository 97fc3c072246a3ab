// The window's command line: the two options every installed program
// answers, --help and --version, and where its runs go: another service
// address with its CA, or a stand-in authorizer started in the process.
// It is read before anything else starts (no display, no settings), so that
// a terminal, the package's checks and the man page generator can ask
// without a desktop.
#pragma once

#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

namespace quintaro {

struct ProgramHelp {
    std::string_view name;    // the command, as typed
    std::string_view summary; // one paragraph, lines already broken
};

// Where the window's runs go; all empty: the homologation service.
struct WindowStart {
    bool localAuthorizer = false;  // --autorizador-local
    std::string scenario;          // --cenario, with it
    std::string endpoint;          // --endpoint
    std::string caFile;            // --ca-file

    friend bool operator==(const WindowStart&, const WindowStart&) = default;
};

struct CommandLineAnswer {
    // The program ends at once with this status: 0 after the help or
    // "<name> <version>" on out; EX_USAGE (64) after one line on err for an
    // argument it does not take. None: it starts, as start says.
    std::optional<int> exitStatus;
    WindowStart start;
};

CommandLineAnswer AnswerCommandLine(std::span<const char* const> arguments, const ProgramHelp& help,
                                    std::ostream& out, std::ostream& err);

} // namespace quintaro
