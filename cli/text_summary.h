// The run's report in a few lines for a person reading the terminal.
#pragma once

#include <string>

#include "cli/run_report.h"

namespace quintaro::cli {

std::string TextSummary(const RunReport& report);

} // namespace quintaro::cli
