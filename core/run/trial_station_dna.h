// The station DNA of a trial run against a stand-in authorizer
// (--autorizador-local): the station tool's, as in any run, when the tool is
// there; else a made-up one, so that a machine without the tool still sees a
// whole run. A tool that is there but fails ends the run as it would against
// the service.
#pragma once

#include <string>
#include <vector>

#include "core/run/station_tool.h"

namespace quintaro {

inline constexpr char kTrialStationDna[] = "DNA-ESTACAO-DE-TESTE";

// As ExtractStationDna, but for a tool found in none of the folders.
StationDna TrialStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                           const base::AbortSignal* abort, const StationToolStatus& status = {});

} // namespace quintaro
