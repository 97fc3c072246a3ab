/*
 * Prints the support report of a past run from its record, the one named in the options or else
 * the newest in the transcript folder. Nothing is run again: the facts are read back from the
 * file. Finding no record and finding a record without facts end with different exit statuses.
 */
#include "cli/support_report_command.h"

#include <filesystem>

#include "core/report/record_facts.h"
#include "core/report/support_report.h"
#include "core/report/transcript_file.h"
#include "cli/exit_codes.h"
#include "cli/reversal_record.h"

namespace quintaro::cli {
namespace {

namespace fs = std::filesystem;

// The newest record in the folder: their names are the times the runs began.
fs::path NewestRecord(const fs::path& folder)
{
    fs::path newest;
    std::error_code error;
    // A folder that does not exist sets error instead of throwing, so the loop is skipped and the
    // empty path tells the caller that nothing was found.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().extension() != ".txt" || !entry->is_regular_file(error)) continue;
        // Names are compared as text, which finds the newest only while they sort in time order.
        if (newest.empty() || entry->path().filename() > newest.filename()) newest = entry->path();
    }
    return newest;
}

} // namespace

int PrintSupportReport(const SupportReportOptions& options, std::ostream& out, std::ostream& err)
{
    fs::path record = options.record;
    if (record.empty()) {
        record = NewestRecord(TranscriptFolder());
        if (record.empty()) {
            err << kProgramName << ": nenhum registro de teste em " << TranscriptFolder().string()
                << "; informe um com --registro\n";
            return kExitNoInput;
        }
    }
    std::optional<SupportFacts> facts = RecordFactsOf(ReadRecordFile(record.string()));
    if (!facts) {
        err << kProgramName << ": " << record.string()
            << " não traz os fatos do teste (é de uma versão anterior do Quintaro, não é um registro de teste ou "
               "foi cortado)\n";
        return kExitDataError;
    }
    facts->recordPath = record.string();
    out << SupportReport(*facts) << std::flush;
    return kExitApproved;
}

} // namespace quintaro::cli
