#include "core/run/station_tool.h"

#include "base/ascii_text.h"

#include "core/run/child_process_group.h"
#include "core/run/wine.h"
#include "core/settings/user_config.h"
#include "core/text/locale_charset.h"
#include "base/owned_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <filesystem>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace quintaro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kRequestOption[] = "--solicitacao";
// The pipe is emptied this many bytes at a time.
constexpr std::size_t kReadSize = 16 * 1024;
// Without a descriptor that tells when the tool ends, the wait wakes this
// often to ask.
constexpr std::chrono::milliseconds kEndCheckInterval{10};
// Long enough for `wineserver --kill` to reach its server.
constexpr std::chrono::milliseconds kWineServerKillLimit{5000};
// Long enough for `wine --version`, which starts no server.
constexpr std::chrono::milliseconds kWineVersionTimeLimit{10000};
// A tool's output quoted in an error message is cut to this many bytes.
constexpr std::size_t kQuotedOutputLimit = 200;
constexpr char kCutMark[] = "...";

// What the operator reads when the tool fails, all in one place.
namespace failure {

std::string Tool(const std::string& toolPath) { return "The station tool " + toolPath; }

std::string NotFound(const std::vector<std::string>& folders)
{
    std::string text = std::string("Unable to find the station tool ") + kStationToolName;
    if (folders.empty()) return text + ": no folder to look in";
    text += " in " + folders.front();
    for (std::size_t i = 1; i < folders.size(); ++i) text += (i + 1 == folders.size() ? " or " : ", ") + folders[i];
    return text;
}

std::string NotStarted(const std::string& toolPath, const std::error_code& error)
{
    return "Unable to start the station tool " + toolPath + ": " + error.message();
}

std::string WaitFailed(const std::string& toolPath, int error)
{
    return "Unable to wait for the station tool " + toolPath + ": " + std::generic_category().message(error);
}

// The first line of the output, when there is one, closes the message.
std::string WithOutput(std::string text, const std::string& firstLine)
{
    return firstLine.empty() ? text : text + ": " + firstLine;
}

std::string ExitStatus(const std::string& toolPath, int status, const std::string& firstLine)
{
    return WithOutput(Tool(toolPath) + " ended with exit status " + std::to_string(status), firstLine);
}

std::string Signal(const std::string& toolPath, int signal, const std::string& firstLine)
{
    const char* description = sigdescr_np(signal);
    return WithOutput(Tool(toolPath) + " was ended by signal " + std::to_string(signal) + " ("
                          + (description ? description : "unknown") + ")",
                      firstLine);
}

std::string NoOutput(const std::string& toolPath) { return Tool(toolPath) + " gave no output"; }

// Whole seconds as such, shorter limits (tests) with their decimals.
std::string Seconds(std::chrono::milliseconds duration)
{
    const auto count = duration.count();
    std::string text = std::to_string(count / 1000);
    if (const auto fraction = count % 1000; fraction != 0) {
        std::string decimals = std::to_string(1000 + fraction).substr(1);
        while (decimals.back() == '0') decimals.pop_back();
        text += "." + decimals;
    }
    return text + (count == 1000 ? " second" : " seconds");
}

std::string TimeLimit(const std::string& toolPath, std::chrono::milliseconds limit)
{
    return Tool(toolPath) + " exceeded its time limit of " + Seconds(limit);
}

std::string TooMuchOutput(const std::string& toolPath, std::size_t limit)
{
    return Tool(toolPath) + " printed more than " + std::to_string(limit) + " bytes of output";
}

std::string KindOf(const std::string& toolPath, ProgramKind kind)
{
    switch (kind) {
    case ProgramKind::Windows64: return Tool(toolPath) + " is a 64-bit Windows program";
    case ProgramKind::Windows32: return Tool(toolPath) + " is a 32-bit Windows program";
    case ProgramKind::WindowsOther: return Tool(toolPath) + " is a Windows program for another processor";
    default: return Tool(toolPath) + " is no sound Windows program: its PE header is missing or the file is cut short";
    }
}

std::string WineMissing(const std::string& toolPath, ProgramKind kind, bool wineFound)
{
    if (!wineFound) return KindOf(toolPath, kind) + ", and Wine (wine) is not on PATH";
    return KindOf(toolPath, kind) + ", and Wine's " + (kind == ProgramKind::Windows32 ? "32" : "64") +
           "-bit part is not installed";
}

std::string PrefixUnknown() { return "Unable to find a folder for Wine's prefix: the home folder is not known"; }

std::string PrefixNotMade(const std::string& folder, int error)
{
    return "Unable to make Wine's prefix folder " + folder + ": " + std::generic_category().message(error);
}

std::string PrefixNotStarted(const std::string& prefix, const std::error_code& error)
{
    return "Unable to start Wine in its prefix " + prefix + ": " + error.message();
}

std::string PrefixFailed(const std::string& prefix, const std::string& firstLine)
{
    return WithOutput("Wine could not prepare its prefix " + prefix, firstLine);
}

std::string PrefixTimeLimit(const std::string& prefix, std::chrono::milliseconds limit)
{
    return "Preparing Wine's prefix " + prefix + " exceeded its time limit of " + Seconds(limit);
}

} // namespace failure

// Drops the blanks, line breaks and other control characters at both ends.
// In UTF-8 no byte of a longer character is 32 or less, so bytes will do.
std::string_view TrimControls(std::string_view text)
{
    return ::text::Trim(text, [](char c) { return static_cast<unsigned char>(c) <= 32; });
}

// The first line with something on it, cut short (never inside a character).
std::string FirstLine(std::string_view output)
{
    output = TrimControls(output);
    std::string_view line = TrimControls(output.substr(0, output.find_first_of("\r\n")));
    if (line.size() <= kQuotedOutputLimit) return std::string(line);
    std::size_t cut = kQuotedOutputLimit;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    return std::string(line.substr(0, cut)) + kCutMark;
}

// The first folder holding the tool wins; the path is made absolute, as the
// tool is started from within its folder.
fs::path FindTool(const std::vector<std::string>& searchFolders)
{
    std::vector<std::string> lookedIn;
    for (const std::string& folder : searchFolders) {
        if (folder.empty()) continue; // an unknown folder is no place to look
        lookedIn.push_back(folder);
        std::error_code error;
        fs::path candidate = fs::path(folder) / kStationToolName;
        if (!fs::is_regular_file(candidate, error)) continue;
        fs::path absolute = fs::absolute(candidate, error);
        return error ? candidate : absolute;
    }
    throw StationToolError(StationToolProblem::NotFound, failure::NotFound(lookedIn));
}

// Appends what the pipe holds now; false once every writer has let go.
// Throws when the bytes pass maxBytes: an error, not a stall (the group is
// killed as the call unwinds).
bool ReadAvailable(int fd, std::string& bytes, std::size_t maxBytes, const std::string& toolPath)
{
    char buffer[kReadSize];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            if (bytes.size() > maxBytes) throw StationToolError(StationToolProblem::TooMuchOutput, failure::TooMuchOutput(toolPath, maxBytes));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            return true;
        } else {
            return false; // the end, or a failed read: keep what came so far
        }
    }
}

// The read end of a pipe whose write end only the child gets.
struct OutputPipe {
    OwnedFd readEnd;
    OwnedFd writeEnd;
    std::string bytes;
    bool open = true;

    OutputPipe()
    {
        // Close-on-exec keeps the read end out of this and every other child.
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        readEnd = OwnedFd(ends[0]);
        writeEnd = OwnedFd(ends[1]);
        // Only this end is non-blocking: the child writes as to any pipe.
        if (::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0)
            throw std::system_error(errno, std::generic_category(), "fcntl");
    }
    void Read(std::size_t maxBytes, const std::string& toolPath)
    {
        if (open) open = ReadAvailable(readEnd.Get(), bytes, maxBytes, toolPath);
    }
};

struct ChildRun {
    std::string output;
    std::string errors;
    ChildEnding ending;
    bool timedOut = false; // killed at the time limit
};

struct ChildStart {
    std::vector<std::string> arguments;
    std::string folder;
    const std::vector<std::string>* environment = nullptr; // the program's own when null
    std::chrono::milliseconds timeLimit;
    std::size_t maxBytes;
    std::string toolPath; // named in the errors
};

// Starts a child and reads both its outputs together, so that neither can
// fill up and stall it, until it ends or the time limit. Throws
// std::system_error when it cannot be started; on every way out the group is
// killed and the child reaped by the child's owner.
ChildRun RunChild(const ChildStart& start, const base::AbortSignal* abort)
{
    const auto deadline = Clock::now() + start.timeLimit;
    OutputPipe output;
    OutputPipe errors;
    ChildProcessGroup child(start.arguments, start.folder, output.writeEnd.Get(), errors.writeEnd.Get(), start.environment);
    // From here only the child and what it starts hold the write ends.
    output.writeEnd.Close();
    errors.writeEnd.Close();

    ChildRun run;
    const auto finish = [&] {
        run.output = std::move(output.bytes);
        run.errors = std::move(errors.bytes);
        return std::move(run);
    };
    for (;;) {
        if (abort) abort->ThrowIfRaised();
        if (child.HasEnded()) {
            // All the child itself wrote is in the pipes once it has ended; a
            // leftover still holding them adds nothing of its answer, so the
            // group goes now and the pipes are emptied without waiting.
            run.ending = child.End();
            output.Read(start.maxBytes, start.toolPath);
            errors.Read(start.maxBytes, start.toolPath);
            return finish();
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            run.ending = child.End();
            run.timedOut = true;
            return finish();
        }
        auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX);
        if (child.EndFd() < 0) wait = std::min(wait, kEndCheckInterval.count());

        pollfd watched[] = {
            {output.open ? output.readEnd.Get() : -1, POLLIN, 0}, // a negative descriptor is left out
            {errors.open ? errors.readEnd.Get() : -1, POLLIN, 0},
            {abort ? abort->Fd() : -1, POLLIN, 0},
            {child.EndFd(), POLLIN, 0},
        };
        if (::poll(watched, std::size(watched), static_cast<int>(wait)) < 0 && errno != EINTR)
            throw StationToolError(StationToolProblem::WaitFailed, failure::WaitFailed(start.toolPath, errno));
        if (watched[0].revents != 0) output.Read(start.maxBytes, start.toolPath);
        if (watched[1].revents != 0) errors.Read(start.maxBytes, start.toolPath);
    }
}

void ThrowIfFailed(const std::string& toolPath, const ChildEnding& ending, std::string_view output,
                   std::string_view errors)
{
    if (ending.waitError != 0) throw StationToolError(StationToolProblem::WaitFailed, failure::WaitFailed(toolPath, ending.waitError));
    // What went wrong is on standard error, if the tool said so anywhere.
    const std::string said = FirstLine(errors).empty() ? FirstLine(output) : FirstLine(errors);
    const int status = ending.waitStatus;
    if (WIFSIGNALED(status))
        throw StationToolError(StationToolProblem::Failed, failure::Signal(toolPath, WTERMSIG(status), said));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw StationToolError(StationToolProblem::Failed, failure::ExitStatus(toolPath, WEXITSTATUS(status), said));
}

StationToolError PrefixError(const std::string& prefix, const std::string& message, int error = 0)
{
    StationToolFacts facts;
    facts.problem = StationToolProblem::WinePrefixFailed;
    facts.winePrefix = prefix;
    facts.startError = error;
    return StationToolError(std::move(facts), message);
}

// Makes the prefix on first use, and starts Wine's server and services in it
// with no pipe of the tool's, so that none of them holds the tool's output
// open and the tool's own time is its own. Returns the environment for Wine.
std::vector<std::string> StartWine(const WineInstallation& wine, const base::AbortSignal* abort,
                                   const StationToolLimits& limits, const StationToolStatus& status)
{
    const std::string prefix = WinePrefixFolder();
    if (prefix.empty()) throw PrefixError(prefix, failure::PrefixUnknown());
    if (const auto folderFailure = MakePrivateFolders(prefix))
        throw PrefixError(prefix, failure::PrefixNotMade(folderFailure->folder, folderFailure->error), folderFailure->error);
    if (::access(prefix.c_str(), R_OK | W_OK | X_OK) != 0)
        throw PrefixError(prefix, failure::PrefixNotMade(prefix, errno), errno);

    const std::vector<std::string> environment = WineEnvironment(prefix);
    const auto deadline = Clock::now() + limits.winePreparationLimit;
    const auto runWine = [&](const std::vector<std::string>& arguments) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        ChildRun run;
        try {
            run = RunChild({arguments, prefix, &environment, std::max(left, std::chrono::milliseconds(0)),
                            limits.maxOutputBytes, wine.launcher},
                           abort);
        } catch (const std::system_error& error) {
            throw PrefixError(prefix, failure::PrefixNotStarted(prefix, error.code()), error.code().value());
        } catch (StationToolError& error) {
            if (error.Facts().problem != StationToolProblem::TooMuchOutput) throw;
            throw PrefixError(prefix, error.what());
        }
        if (run.timedOut) throw PrefixError(prefix, failure::PrefixTimeLimit(prefix, limits.winePreparationLimit));
        const std::string errors = LocaleBytesToUtf8(run.errors);
        if (run.ending.waitError != 0 || !WIFEXITED(run.ending.waitStatus) || WEXITSTATUS(run.ending.waitStatus) != 0) {
            StationToolError error = PrefixError(prefix, failure::PrefixFailed(prefix, FirstLine(errors)));
            error.Facts().errorOutput = errors;
            throw error;
        }
    };
    try {
        if (!IsWinePrefixReady(prefix)) {
            if (status) status(kWinePreparationStatus);
            runWine({wine.launcher, "wineboot", "--init"});
            // The new prefix is on disk only once its server has written it
            // out and ended, a few seconds after its last program.
            if (!wine.server.empty()) runWine({wine.server, "--wait"});
        }
        runWine({wine.launcher, "wineboot"});
    } catch (...) {
        // A start cut short can leave the prefix's server waiting for a
        // program that is gone: Wine's own way ends it and all it runs.
        if (!wine.server.empty()) {
            try {
                RunChild({{wine.server, "--kill"}, prefix, &environment, kWineServerKillLimit, limits.maxOutputBytes,
                          wine.server},
                         nullptr);
            } catch (const std::exception&) {
                // Nothing more to be done: the first error is the one to tell.
            }
        }
        throw;
    }
    return environment;
}

StationDna RunStationTool(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                          const base::AbortSignal* abort, const StationToolLimits& limits,
                          const StationToolStatus& status)
{
    if (abort) abort->ThrowIfRaised();
    const fs::path tool = FindTool(searchFolders);
    const std::string toolPath = tool.string();
    const ProgramKind kind = ReadProgramKind(toolPath);

    StationDna result;
    std::vector<std::string> environment;
    std::string charset = nl_langinfo(CODESET);
    if (IsWindows(kind)) {
        if (kind == ProgramKind::WindowsDamaged || kind == ProgramKind::WindowsOther)
            throw StationToolError(StationToolProblem::DamagedProgram, failure::KindOf(toolPath, kind));
        const WineInstallation wine = FindWine();
        if (!CanRun(wine, kind)) {
            StationToolFacts facts;
            facts.problem = StationToolProblem::WineMissing;
            facts.wineFound = !wine.launcher.empty();
            const std::string message = failure::WineMissing(toolPath, kind, facts.wineFound);
            throw StationToolError(std::move(facts), message);
        }
        environment = StartWine(wine, abort, limits, status);
        result.arguments.push_back(wine.launcher);
        charset = WindowsCodePage();
    }
    result.arguments.insert(result.arguments.end(), {toolPath, kRequestOption, query.cpf, query.cnpj, query.crm,
                                                     query.uf, query.prescriptionDate});
    ChildRun run;
    try {
        run = RunChild({result.arguments, tool.parent_path().string(), IsWindows(kind) ? &environment : nullptr,
                        limits.timeLimit, limits.maxOutputBytes, toolPath},
                       abort);
    } catch (const std::system_error& error) {
        StationToolFacts facts;
        facts.problem = StationToolProblem::NotStarted;
        facts.startError = error.code().value();
        throw StationToolError(std::move(facts), failure::NotStarted(toolPath, error.code()));
    }
    if (run.timedOut) throw StationToolError(StationToolProblem::TimeLimit, failure::TimeLimit(toolPath, limits.timeLimit));

    // Converted in one piece, so a character split between two reads holds.
    // A zero byte is no text and would cut the text short further on.
    result.output = BytesToUtf8(run.output, charset.c_str());
    std::erase(result.output, '\0');
    result.errorOutput = BytesToUtf8(run.errors, charset.c_str());
    std::erase(result.errorOutput, '\0');
    try {
        ThrowIfFailed(toolPath, run.ending, result.output, result.errorOutput);
        result.dna = TrimControls(result.output);
        if (result.dna.empty()) throw StationToolError(StationToolProblem::NoOutput, failure::NoOutput(toolPath));
    } catch (StationToolError& error) {
        error.Facts().errorOutput = result.errorOutput;
        throw;
    }
    return result;
}

} // namespace

StationDna ExtractStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                             const base::AbortSignal* abort, const StationToolLimits& limits,
                             const StationToolStatus& status)
{
    try {
        return RunStationTool(searchFolders, query, abort, limits, status);
    } catch (StationToolError& error) {
        // What the operator needs to put it right: where it was looked for,
        // and what the file found is.
        StationToolFacts& facts = error.Facts();
        facts.folders = searchFolders;
        std::erase(facts.folders, std::string());
        if (facts.problem != StationToolProblem::NotFound) {
            try {
                const fs::path tool = FindTool(searchFolders);
                facts.toolPath = tool.string();
                facts.programKind = ReadProgramKind(facts.toolPath);
            } catch (const StationToolError&) {
                // Gone since: the error stands as it is.
            }
        }
        throw;
    }
}

std::string WineVersion(const WineInstallation& wine, const base::AbortSignal* abort)
{
    if (wine.launcher.empty()) return {};
    try {
        const ChildRun run = RunChild({{wine.launcher, "--version"}, "/", nullptr, kWineVersionTimeLimit,
                                       kStationToolOutputLimit, wine.launcher},
                                      abort);
        return run.timedOut ? std::string() : std::string(TrimControls(LocaleBytesToUtf8(run.output)));
    } catch (const std::system_error&) {
        return {};
    } catch (const StationToolError&) {
        return {};
    }
}

std::vector<std::string> StationToolFolders(const std::string& programFolder, const std::string& settingsPath)
{
    std::vector<std::string> folders{programFolder};
    const std::string settingsFolder = std::filesystem::path(settingsPath).parent_path().string() + "/";
    // One folder once: a portable copy keeps its settings beside the program.
    if (std::filesystem::path(settingsFolder).lexically_normal() !=
        std::filesystem::path(programFolder).lexically_normal())
        folders.push_back(settingsFolder);
    return folders;
}

} // namespace quintaro
