// `quintaro-cli relatorio`: the report for support of a run already made,
// from the facts its record keeps.
#pragma once

#include <ostream>

#include "cli/options.h"

namespace quintaro::cli {

// Prints the report on out; says on err why there is none. Returns the
// exit status. Throws UsageError for a record that cannot be read.
int PrintSupportReport(const SupportReportOptions& options, std::ostream& out, std::ostream& err);

} // namespace quintaro::cli
