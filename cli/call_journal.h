// The stand-in's journal (--diario): one JSON object a line per call, for a
// test harness to read while the stand-in runs.
#pragma once

#include <string>

#include "standin/served_call.h"

namespace quintaro::cli {

// {"time": "2026-12-17T16:45:10.123-03:00", "operation": ..., "cnpj": ...,
//  "authorization": ..., "code": the status code answered or "fault" (or
//  what a scenario did), "message": ..., "rule": the refusing rule's code
//  or null, "fault": the fault's text or null, "scenario_line": the line
//  whose rule answered or null, "duration_ms": ...}, then a line break.
// Empty texts are null. No password: the summary holds none.
std::string JournalLine(const standin::ServedCall& call);

} // namespace quintaro::cli
