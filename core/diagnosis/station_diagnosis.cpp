#include "core/diagnosis/station_diagnosis.h"

#include "base/local_time.h"
#include "core/run/phases.h"
#include "core/run/test_catalog.h"
#include "core/run/wine.h"
#include "core/text/date_text.h"
#include "core/text/digits.h"

#include <filesystem>

namespace quintaro {

StationCheck CheckStation(const std::vector<std::string>& folders, const std::string& cnpjDigits,
                          const base::AbortSignal* abort, const StationToolStatus& status)
{
    StationCheck check;
    for (const std::string& folder : folders)
        if (!folder.empty()) check.folders.push_back(folder);
    for (const std::string& folder : check.folders) {
        std::error_code error;
        const std::filesystem::path candidate = std::filesystem::path(folder) / kStationToolName;
        if (std::filesystem::is_regular_file(candidate, error)) {
            check.toolPath = candidate.string();
            break;
        }
    }
    if (check.toolPath.empty()) return check;

    check.kind = ReadProgramKind(check.toolPath);
    if (IsWindows(check.kind)) {
        check.wineVersion = WineVersion(FindWine(), abort);
        check.winePrefix = WinePrefixFolder();
        check.prefixReady = !check.winePrefix.empty() && IsWinePrefixReady(check.winePrefix);
    }
    const auto today = std::chrono::floor<std::chrono::days>(base::LocalNow());
    const StationDnaQuery query{cnpjDigits, DigitsOf(std::string(kTestBuyerCpfs.front())), kPrescriberCrm,
                                kPrescriberCrmState, FormatDateDDMMYYYY(today)};
    const auto started = std::chrono::steady_clock::now();
    try {
        check.dna = ExtractStationDna(folders, query, abort, {}, status).dna;
    } catch (const StationToolError& error) {
        check.error = error.what();
    }
    check.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return check;
}

} // namespace quintaro
