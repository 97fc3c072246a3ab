// The run's report as one JSON document, for scripts and CI.
#pragma once

#include <string>

#include "cli/run_report.h"

namespace quintaro::cli {

// {"result": "approved" | "refused" | "error" | "aborted", "phase": 1..4,
//  "operation": ..., "message": ..., "authorization": ... (when given),
//  "steps": [{"operation": ..., "duration_ms": ..., "tls_version": ... or null}]}
// followed by a line break.
std::string JsonReport(const RunReport& report);

// The result's name in the document.
const char* ResultName(RunResult result);

} // namespace quintaro::cli
