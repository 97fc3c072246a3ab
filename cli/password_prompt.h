// Asking on the terminal: for a password, without echo; for an answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/interrupts.h"

namespace quintaro::cli {

// The longest password taken from the terminal, in bytes.
inline constexpr std::size_t kMaxTypedPassword = 1024;

// Shows the prompt on the process's controlling terminal (/dev/tty, so that
// redirected standard streams do not matter) and reads one line with echo
// off; the terminal's settings come back on every path. None when the
// process has no terminal. Throws InterruptedError when a signal came first,
// and UsageError for a line longer than kMaxTypedPassword.
std::optional<std::string> AskPassword(std::string_view prompt, const Interrupts& interrupts);
// The same for an answer, shown as it is typed.
std::optional<std::string> AskAnswer(std::string_view prompt, const Interrupts& interrupts);

} // namespace quintaro::cli
