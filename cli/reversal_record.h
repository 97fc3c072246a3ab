// The authorization a stopped run left open, read back from the run's
// record: the facts its transcript keeps as keys (the lines' labels for a
// record from before it did), or the JSON report --json printed. What was
// reversed since, in that record, counts.
#pragma once

#include <string>

#include "core/run/open_authorization.h"

namespace quintaro::cli {

// A record's whole text. Throws UsageError for a file that cannot be read or
// is far too large to be one.
std::string ReadRecordFile(const std::string& path);

// Throws UsageError, saying what is wrong, for a file that cannot be read, is
// no record, is cut short, or whose run left nothing open.
OpenAuthorization ReadReversalRecord(const std::string& path);

} // namespace quintaro::cli
