// `quintaro-cli run`: the settings file and the options make the fields,
// the passwords are completed, the engine runs the four phases on a worker
// while this thread waits for it or for a signal, and the report goes out.
// With --autorizador-local the trial pharmacy's fields replace the settings
// file's, and the phases go to a stand-in started for the run.
#pragma once

#include <ostream>

#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/password_sources.h"

namespace quintaro::cli {

// Returns the exit status. Throws UsageError, before anything is sent or
// written, when a field or a password is missing, and InterruptedError when a
// signal ends the asking for a password.
int RunTest(const RunOptions& options, EnvironmentPasswords& environment, const Interrupts& interrupts,
            std::ostream& result, std::ostream& progress, bool progressIsTerminal);

} // namespace quintaro::cli
