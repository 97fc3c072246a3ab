// The station DNA: the identification of this machine that step 1 of a run
// carries, printed by the outside tool gbasmsb.exe for the data of a sale.
#pragma once

#include "base/abort_signal.h"
#include "core/run/windows_program.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quintaro {

inline constexpr char kStationToolName[] = "gbasmsb.exe";
inline constexpr std::chrono::milliseconds kStationToolTimeLimit{30000};
inline constexpr std::size_t kStationToolOutputLimit = 1024 * 1024;
// Making Wine's prefix on an account's first use is no part of the tool's time.
inline constexpr std::chrono::milliseconds kWinePreparationTimeLimit{120000};
inline constexpr char kWinePreparationStatus[] =
    "Preparando o Wine para a ferramenta da estação (só na primeira vez)…";

struct StationToolLimits {
    std::chrono::milliseconds timeLimit{kStationToolTimeLimit};
    std::size_t maxOutputBytes = kStationToolOutputLimit; // for each of standard output and standard error
    std::chrono::milliseconds winePreparationLimit{kWinePreparationTimeLimit};
};

// Told a status text while the tool is being got ready (Wine's first start).
using StationToolStatus = std::function<void(const std::string&)>;

struct StationDnaQuery {
    std::string cnpj, cpf, crm, uf, prescriptionDate;
};

struct StationDna {
    std::string dna;                    // trimmed standard output: the station identification
    std::vector<std::string> arguments; // argv as started (Wine first for a Windows tool), for a run's transcript
    std::string output;                 // all it printed on standard output, as UTF-8
    std::string errorOutput;            // all it printed on standard error, as UTF-8
};

enum class StationToolProblem {
    NotFound,
    NotStarted,     // found, but the system would not start it
    Failed,         // ended with a non-zero status or by a signal
    NoOutput,
    TimeLimit,
    TooMuchOutput,
    WaitFailed,
    DamagedProgram,    // a Windows program without a sound PE header, or for another processor
    WineMissing,       // a Windows program, and no Wine (or not the part of it this kind needs)
    WinePrefixFailed,  // Wine's prefix could not be made or started
};

struct StationToolFacts {
    StationToolProblem problem = StationToolProblem::Failed;
    std::vector<std::string> folders;  // where it was looked for, in order
    std::string toolPath;              // the tool found; empty when none was
    int startError = 0;                // NotStarted, WinePrefixFailed: the system's error number, if any
    ProgramKind programKind = ProgramKind::Linux;
    std::string winePrefix;            // WinePrefixFailed: the prefix folder
    bool wineFound = false;            // WineMissing: wine is there, the part for this kind is not
    std::string errorOutput;           // what it printed on standard error, as UTF-8
};

// The tool is missing, could not be started, failed, printed nothing, took
// too long or printed too much. The message names the tool and says which.
class StationToolError : public std::runtime_error {
public:
    StationToolError(StationToolFacts facts, const std::string& message)
        : std::runtime_error(message), facts_(std::move(facts)) {}
    StationToolError(StationToolProblem problem, const std::string& message) : std::runtime_error(message)
    {
        facts_.problem = problem;
    }

    const StationToolFacts& Facts() const { return facts_; }
    StationToolFacts& Facts() { return facts_; }

private:
    StationToolFacts facts_;
};

// Looks for gbasmsb.exe in searchFolders, in order, and starts the first one
// found, without a shell, in the folder it was found in:
//   <folder>/gbasmsb.exe --solicitacao CPF CNPJ CRM UF DataPrescricao
// (note: the CPF before the CNPJ), with the program's standard input and
// environment and its standard output and standard error on a pipe each,
// read in the locale's character set. A Windows program (it starts with MZ)
// runs the same way through Wine, in Quintaro's own prefix, which is started
// first (and made, telling status, on first use) within its own limit; its
// text is read in the Windows code page Wine gives the locale. The DNA is
// the standard output without zero bytes and without leading and trailing
// characters of code 32 or less; standard error is never part of it.
// Throws StationToolError when the tool fails in any way (a non-zero exit
// status or empty output included), and base::AbortError, within
// a few milliseconds, once abort (which may be null) is raised. Whatever the
// outcome, the tool's process group is killed and the tool reaped on return.
// Where the tool is looked for: beside the program, then in the folder of
// the settings file.
struct WineInstallation;

// What `wine --version` prints ("wine-8.0 (Debian 8.0~repack-4)"), trimmed;
// empty when there is no Wine or it says nothing within a few seconds.
std::string WineVersion(const WineInstallation& wine, const base::AbortSignal* abort);

// Where a run gets its station DNA: ExtractStationDna, a trial run's own, or a test's.
using StationDnaSource =
    std::function<StationDna(const StationDnaQuery&, const base::AbortSignal&, const StationToolStatus&)>;

// Where the tool is looked for, in order: the program's folder, then the
// settings' (one folder when they are the same, as for a portable copy).
// The last is the user's own, the one the advice names to copy it to.
std::vector<std::string> StationToolFolders(const std::string& programFolder, const std::string& settingsPath);

StationDna ExtractStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                             const base::AbortSignal* abort, const StationToolLimits& limits = {},
                             const StationToolStatus& status = {});

} // namespace quintaro
