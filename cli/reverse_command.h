// `quintaro-cli estornar`: phase 4 alone, for an authorization a stopped run
// left open, sent as the run's phase 4 sends it and reported as a run is.
#pragma once

#include <ostream>

#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/password_sources.h"

namespace quintaro::cli {

// Returns the exit status, as a run's. Throws UsageError, before anything is
// sent or written, for a record that names nothing to reverse or the other
// environment, or a field or a password missing; InterruptedError when a
// signal ends a question on the terminal.
int ReverseAuthorization(const ReverseOptions& options, EnvironmentPasswords& environment,
                         const Interrupts& interrupts, std::ostream& result, std::ostream& progress,
                         bool progressIsTerminal);

} // namespace quintaro::cli
