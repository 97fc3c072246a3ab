// The station DNA: the identification of this machine that step 1 of a run
// carries, printed by the outside tool gbasmsb.exe for the data of a sale.
#pragma once

#include "base/abort_signal.h"

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace quintaro {

inline constexpr char kStationToolName[] = "gbasmsb.exe";
inline constexpr std::chrono::milliseconds kStationToolTimeLimit{30000};
inline constexpr std::size_t kStationToolOutputLimit = 1024 * 1024;

struct StationToolLimits {
    std::chrono::milliseconds timeLimit{kStationToolTimeLimit};
    std::size_t maxOutputBytes = kStationToolOutputLimit;
};

struct StationDnaQuery {
    std::string cnpj, cpf, crm, uf, prescriptionDate;
};

struct StationDna {
    std::string dna;                    // trimmed output: the station identification
    std::vector<std::string> arguments; // argv as started, the tool's full path first (for a run's transcript)
    std::string output;                 // everything it printed, as UTF-8
};

enum class StationToolProblem {
    NotFound,
    NotStarted,     // found, but the system would not start it
    Failed,         // ended with a non-zero status or by a signal
    NoOutput,
    TimeLimit,
    TooMuchOutput,
    WaitFailed,
};

struct StationToolFacts {
    StationToolProblem problem = StationToolProblem::Failed;
    std::vector<std::string> folders;  // where it was looked for, in order
    std::string toolPath;              // the tool found; empty when none was
    int startError = 0;                // NotStarted: the system's error number
    bool windowsProgram = false;       // the file is a Windows program (it starts with "MZ")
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
// environment and its standard output and standard error on one pipe, read in
// the locale's character set. The DNA is that output without zero bytes and
// without leading and trailing characters of code 32 or less.
// Throws StationToolError when the tool fails in any way (a non-zero exit
// status or empty output included), and base::AbortError, within
// a few milliseconds, once abort (which may be null) is raised. Whatever the
// outcome, the tool's process group is killed and the tool reaped on return.
// Where the tool is looked for: beside the program, then in the folder of
// the settings file.
std::vector<std::string> StationToolFolders(const std::string& programFolder, const std::string& settingsPath);

StationDna ExtractStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                             const base::AbortSignal* abort, const StationToolLimits& limits = {});

} // namespace quintaro
