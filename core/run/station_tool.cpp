#include "core/run/station_tool.h"

#include "base/ascii_text.h"

#include "core/run/child_process_group.h"
#include "core/text/locale_charset.h"
#include "base/owned_fd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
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
bool ReadAvailable(int fd, std::string& bytes, std::size_t maxBytes, const std::string& toolPath)
{
    char buffer[kReadSize];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            bytes.append(buffer, static_cast<std::size_t>(count));
            // An error, not a stall: the group is killed as the call unwinds.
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

struct ToolRun {
    std::string bytes;
    ChildEnding ending;
};

// Starts the tool and reads its output until it ends. Throws std::system_error
// when it cannot be started; on every other way out the group is killed and
// the tool reaped by the child's owner.
ToolRun RunTool(const std::vector<std::string>& arguments, const std::string& folder,
                const base::AbortSignal* abort, const StationToolLimits& limits)
{
    const std::string& toolPath = arguments.front();
    const auto deadline = Clock::now() + limits.timeLimit;

    // Close-on-exec keeps the read end out of this and every other child.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
    OwnedFd readEnd(ends[0]);
    OwnedFd writeEnd(ends[1]);
    // Only this end is non-blocking: the tool writes as to any pipe.
    if (::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "fcntl");

    ChildProcessGroup child(arguments, folder, writeEnd.Get());
    // From here only the tool and what it starts hold the write end.
    writeEnd.Close();

    ToolRun run;
    bool outputOpen = true;
    for (;;) {
        if (abort) abort->ThrowIfRaised();
        if (child.HasEnded()) {
            // All the tool itself wrote is in the pipe once it has ended; a
            // leftover child still holding the pipe adds nothing of its answer,
            // so the group goes now and the pipe is emptied without waiting.
            run.ending = child.End();
            if (outputOpen) ReadAvailable(readEnd.Get(), run.bytes, limits.maxOutputBytes, toolPath);
            return run;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) throw StationToolError(StationToolProblem::TimeLimit, failure::TimeLimit(toolPath, limits.timeLimit));
        auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), INT_MAX);
        if (child.EndFd() < 0) wait = std::min(wait, kEndCheckInterval.count());

        pollfd watched[] = {
            {outputOpen ? readEnd.Get() : -1, POLLIN, 0}, // a negative descriptor is left out
            {abort ? abort->Fd() : -1, POLLIN, 0},
            {child.EndFd(), POLLIN, 0},
        };
        if (::poll(watched, std::size(watched), static_cast<int>(wait)) < 0 && errno != EINTR)
            throw StationToolError(StationToolProblem::WaitFailed, failure::WaitFailed(toolPath, errno));
        if (outputOpen && watched[0].revents != 0)
            outputOpen = ReadAvailable(readEnd.Get(), run.bytes, limits.maxOutputBytes, toolPath);
    }
}

void ThrowIfFailed(const std::string& toolPath, const ChildEnding& ending, std::string_view output)
{
    if (ending.waitError != 0) throw StationToolError(StationToolProblem::WaitFailed, failure::WaitFailed(toolPath, ending.waitError));
    const int status = ending.waitStatus;
    if (WIFSIGNALED(status))
        throw StationToolError(StationToolProblem::Failed, failure::Signal(toolPath, WTERMSIG(status), FirstLine(output)));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw StationToolError(StationToolProblem::Failed, failure::ExitStatus(toolPath, WEXITSTATUS(status), FirstLine(output)));
}

// Windows programs start with the letters MZ; Linux does not run them by itself.
bool IsWindowsProgram(const fs::path& file)
{
    char magic[2] = {};
    OwnedFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    return fd.IsOpen() && ::read(fd.Get(), magic, 2) == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

StationDna RunStationTool(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                          const base::AbortSignal* abort, const StationToolLimits& limits)
{
    if (abort) abort->ThrowIfRaised();
    const fs::path tool = FindTool(searchFolders);

    StationDna result;
    result.arguments = {tool.string(), kRequestOption, query.cpf, query.cnpj, query.crm, query.uf,
                        query.prescriptionDate};
    const std::string& toolPath = result.arguments.front();
    ToolRun run;
    try {
        run = RunTool(result.arguments, tool.parent_path().string(), abort, limits);
    } catch (const std::system_error& error) {
        StationToolFacts facts;
        facts.problem = StationToolProblem::NotStarted;
        facts.startError = error.code().value();
        throw StationToolError(std::move(facts), failure::NotStarted(toolPath, error.code()));
    }

    // Converted in one piece, so a character split between two reads holds.
    result.output = LocaleBytesToUtf8(run.bytes);
    // A zero byte is no text and would cut the text short further on.
    std::erase(result.output, '\0');
    ThrowIfFailed(toolPath, run.ending, result.output);
    result.dna = TrimControls(result.output);
    if (result.dna.empty()) throw StationToolError(StationToolProblem::NoOutput, failure::NoOutput(toolPath));
    return result;
}

} // namespace

StationDna ExtractStationDna(const std::vector<std::string>& searchFolders, const StationDnaQuery& query,
                             const base::AbortSignal* abort, const StationToolLimits& limits)
{
    try {
        return RunStationTool(searchFolders, query, abort, limits);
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
                facts.windowsProgram = IsWindowsProgram(tool);
            } catch (const StationToolError&) {
                // Gone since: the error stands as it is.
            }
        }
        throw;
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
