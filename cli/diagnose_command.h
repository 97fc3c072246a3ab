// `quintaro-cli diagnose`: the checks of the way to the service run on a
// worker while this thread waits for them or for a signal; each check's line
// is shown as it ends, then the verdict and the TLS boxes to tick.
#pragma once

#include <ostream>

#include "cli/interrupts.h"
#include "cli/options.h"

namespace quintaro::cli {

// Returns the exit status: 0 when the service can be reached with a version
// the window offers and its certificate is accepted, 2 otherwise, 128 plus
// the signal that interrupted it. The lines go to result, or with --json to
// progress while the document goes to result.
int Diagnose(const DiagnoseOptions& options, const Interrupts& interrupts, std::ostream& result,
             std::ostream& progress);

} // namespace quintaro::cli
