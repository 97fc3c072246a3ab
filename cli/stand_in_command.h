// `quintaro-cli autorizador`: the stand-in authorizer in the foreground.
// Where it listens, the CA a client must trust and the command to test
// against it go to the error stream at start; one line per call goes to
// standard output; a signal ends it after the calls in flight.
#pragma once

#include <ostream>

#include "cli/interrupts.h"
#include "cli/options.h"
#include "cli/password_sources.h"

namespace quintaro::cli {

// Returns the exit status once a signal has stopped it. Throws UsageError,
// before anything is started, when the login or a password is missing, and
// std::runtime_error when the stand-in cannot start.
int ServeStandIn(const StandInCommandOptions& options, EnvironmentPasswords& environment,
                 const Interrupts& interrupts, std::ostream& calls, std::ostream& progress);

} // namespace quintaro::cli
