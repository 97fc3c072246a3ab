#include "core/run/trial_station_dna.h"

namespace quintaro {

StationDna TrialStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                           const base::AbortSignal* abort, const StationToolStatus& status)
{
    try {
        return ExtractStationDna(searchFolders, query, abort, {}, status);
    } catch (const StationToolError& e) {
        if (e.Facts().problem != StationToolProblem::NotFound) throw;
    }
    // The record's line for the tool says where it was looked for and what was sent instead.
    std::string folders;
    for (const std::string& folder : searchFolders) folders += (folders.empty() ? "" : ", ") + folder;
    return StationDna{kTrialStationDna,
                      {std::string("(") + kStationToolName + " não encontrado em " + folders +
                       ": o autorizador local recebe a identificação de teste)"},
                      kTrialStationDna,
                      {}};
}

} // namespace quintaro
