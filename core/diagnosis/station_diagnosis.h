// The station tool as diagnose sees it: where it was looked for and found,
// what kind of program it is, Wine's version and prefix for a Windows one,
// and whether it prints a DNA for the first test buyer's data, as phase 1
// would ask. Nothing is sent to the service.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/abort_signal.h"
#include "core/run/station_tool.h"

namespace quintaro {

struct StationCheck {
    std::vector<std::string> folders;  // where it was looked for, in order
    std::string toolPath;              // empty: found in none
    ProgramKind kind = ProgramKind::Linux;
    std::string wineVersion;           // a Windows tool: what `wine --version` says; empty without Wine
    std::string winePrefix;
    bool prefixReady = false;          // before the check ran
    std::optional<std::string> dna;    // what it printed; none when it failed
    std::chrono::milliseconds duration{};  // the tool's call, Wine's start included
    std::string error;                 // why there is no DNA
};

// cnpjDigits: the pharmacy's, as saved (may be empty).
StationCheck CheckStation(const std::vector<std::string>& folders, const std::string& cnpjDigits,
                          const base::AbortSignal* abort, const StationToolStatus& status = {});

} // namespace quintaro
