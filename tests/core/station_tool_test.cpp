#include <gtest/gtest.h>

#include "core/run/station_tool.h"
#include "tests/support/scoped_env.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using quintaro::StationToolError;
using quintaro::ExtractStationDna;
using quintaro::StationDna;
using quintaro::StationDnaQuery;
using quintaro::StationToolLimits;
using base::AbortSignal;
using base::AbortError;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The sale's data as the pre-authorization passes it.
constexpr char kCNPJ[] = "12345678000195";
constexpr char kCPF[] = "55555555393";
constexpr char kCRM[] = "12349";
constexpr char kUF[] = "MG";
constexpr char kData[] = "05/03/2024";

// Long enough that no test waits for it: a tool still running this long
// shows up as a failed test, never as a slow one.
constexpr char kLongSleep[] = "sleep 60";
// Short enough for the tests that let a tool run into its limit.
constexpr std::chrono::milliseconds kShortTimeLimit{300};
// How long a process killed with SIGKILL may take to be gone.
constexpr auto kDyingTime = 5s;

StationDnaQuery Query() { return {kCNPJ, kCPF, kCRM, kUF, kData}; }

StationToolLimits Limits(std::chrono::milliseconds timeLimit, std::size_t maxOutputBytes = quintaro::kStationToolOutputLimit)
{
    StationToolLimits limits;
    limits.timeLimit = timeLimit;
    limits.maxOutputBytes = maxOutputBytes;
    return limits;
}

StationToolLimits OutputLimit(std::size_t maxOutputBytes) { return Limits(quintaro::kStationToolTimeLimit, maxOutputBytes); }

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A stand-in for the station tool: gbasmsb.exe in folder, running body.
void WriteTool(const fs::path& folder, const std::string& body, fs::perms permissions = fs::perms(0755))
{
    WriteFile(folder / "gbasmsb.exe", "#!/bin/sh\n" + body + "\n");
    fs::permissions(folder / "gbasmsb.exe", permissions);
}

std::string Folder(const fs::path& path) { return path.string() + "/"; }
std::string ToolPath(const fs::path& folder) { return (folder / "gbasmsb.exe").string(); }

StationDna AskTool(const fs::path& folder, const StationToolLimits& limits = {}, const AbortSignal* abort = nullptr)
{
    return ExtractStationDna({Folder(folder)}, Query(), abort, limits);
}

// The message a call fails with; none when it returns.
std::optional<std::string> FailureOf(const std::function<StationDna()>& call)
{
    try {
        call();
    } catch (const StationToolError& error) {
        return error.what();
    }
    return std::nullopt;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A process id a tool wrote to a file, once the whole line is there.
std::optional<pid_t> ReadPid(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) || in.eof() || line.empty()) return std::nullopt;
    return static_cast<pid_t>(std::stol(line));
}

// The fields of /proc/<pid>/stat after the command name: state, parent, group.
struct ProcessState {
    char state = 0;
    pid_t group = 0;
};

std::optional<ProcessState> StateOf(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    const auto nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    ProcessState result;
    pid_t parent = 0;
    fields >> result.state >> parent >> result.group;
    return result;
}

// A zombie waiting for its parent has ended too.
bool Running(pid_t pid)
{
    const auto state = StateOf(std::to_string(pid));
    return state && state->state != 'Z' && state->state != 'X';
}

bool GroupRunning(pid_t group)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto state = StateOf(name);
        if (state && state->group == group && state->state != 'Z' && state->state != 'X') return true;
    }
    return false;
}

// A killed process is gone once the system has scheduled it once more.
bool EndsSoon(const std::function<bool()>& running)
{
    for (const auto until = Clock::now() + kDyingTime; Clock::now() < until; std::this_thread::sleep_for(10ms))
        if (!running()) return true;
    return false;
}

int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Puts a file in place of the program's standard input for one scope.
class ScopedStdin {
public:
    explicit ScopedStdin(const fs::path& file) : saved_(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    ~ScopedStdin()
    {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    ScopedStdin(const ScopedStdin&) = delete;
    ScopedStdin& operator=(const ScopedStdin&) = delete;

private:
    int saved_;
};

// Lowers the descriptor limit to the lowest free descriptor, so that no new
// descriptor can be opened until the scope ends.
class ScopedNoFreeDescriptor {
public:
    ScopedNoFreeDescriptor()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = dup(STDERR_FILENO);
        close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedNoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
    ScopedNoFreeDescriptor(const ScopedNoFreeDescriptor&) = delete;
    ScopedNoFreeDescriptor& operator=(const ScopedNoFreeDescriptor&) = delete;

private:
    rlimit saved_{};
};

// Numbered lines, so that a lost, doubled or swapped piece shows.
std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the station tool's output\n";
    return text;
}

// Bytes as a printf format that prints exactly them.
std::string PrintfBytes(const std::string& bytes)
{
    std::string format;
    for (const unsigned char byte : bytes) {
        const char octal[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                              static_cast<char>('0' + (byte & 7)), '\0'};
        format += octal;
    }
    return "printf '" + format + "'";
}

// Every way a tool can fail ends the call with its own message and no DNA,
// and leaves nothing of the tool running. In the messages {tool} stands for
// the tool's full path and {folder} for the folder looked in.
TEST(StationTool, FailingToolEndsTheCallWithItsError)
{
    const struct {
        const char* what;
        std::optional<std::string> body; // none: no tool at all
        fs::perms permissions;
        StationToolLimits limits;
        std::string message;
    } cases[] = {
        {"missing", std::nullopt, fs::perms(0755), {}, "Unable to find the station tool gbasmsb.exe in {folder}"},
        {"not executable", "echo DNA", fs::perms(0644), {},
         "Unable to start the station tool {tool}: Permission denied"},
        {"exit 1, silent", "exit 1", fs::perms(0755), {}, "The station tool {tool} ended with exit status 1"},
        {"exit 2 with output",
         "printf '\\n  usage: gbasmsb.exe --solicitacao CPF CNPJ CRM UF DATA  \\r\\nsecond line\\n'; exit 2",
         fs::perms(0755), {},
         "The station tool {tool} ended with exit status 2: usage: gbasmsb.exe --solicitacao CPF CNPJ CRM UF DATA"},
        {"complaint on standard error", "echo 'station not licensed' >&2; exit 3", fs::perms(0755), {},
         "The station tool {tool} ended with exit status 3: station not licensed"},
        {"DNA printed, then a failure", "echo DNA-0A1B2C; exit 3", fs::perms(0755), {},
         "The station tool {tool} ended with exit status 3: DNA-0A1B2C"},
        {"long first line", "printf '%0300d\\n' 0; exit 4", fs::perms(0755), {},
         "The station tool {tool} ended with exit status 4: " + std::string(200, '0') + "..."},
        {"killed by a signal", "echo dying; kill -KILL $$", fs::perms(0755), {},
         "The station tool {tool} was ended by signal 9 (Killed): dying"},
        {"no output", "exit 0", fs::perms(0755), {}, "The station tool {tool} gave no output"},
        {"only blanks", "printf ' \\n\\t\\r\\n  \\n'", fs::perms(0755), {}, "The station tool {tool} gave no output"},
        {"only zero bytes", "printf '\\000 \\000\\n'", fs::perms(0755), {}, "The station tool {tool} gave no output"},
        {"hangs", std::string("echo partial; ") + kLongSleep, fs::perms(0755), Limits(kShortTimeLimit),
         "The station tool {tool} exceeded its time limit of 0.3 seconds"},
        {"hangs with its output closed", std::string("exec >/dev/null 2>&1; ") + kLongSleep, fs::perms(0755),
         Limits(kShortTimeLimit), "The station tool {tool} exceeded its time limit of 0.3 seconds"},
        {"hangs waiting for a child", std::string(kLongSleep) + " & wait", fs::perms(0755), Limits(kShortTimeLimit),
         "The station tool {tool} exceeded its time limit of 0.3 seconds"},
        {"one byte over the bound", "head -c 1001 /dev/zero | tr '\\0' x", fs::perms(0755), OutputLimit(1000),
         "The station tool {tool} printed more than 1000 bytes of output"},
        {"floods", "while :; do echo 0123456789; done", fs::perms(0755), OutputLimit(1000),
         "The station tool {tool} printed more than 1000 bytes of output"},
        {"floods past the real bound", "exec yes DNA-0A1B2C", fs::perms(0755), {},
         "The station tool {tool} printed more than 1048576 bytes of output"},
        {"a child floods", "yes DNA-0A1B2C & wait", fs::perms(0755), {},
         "The station tool {tool} printed more than 1048576 bytes of output"},
        {"floods standard error", "echo DNA-0A1B2C; exec yes warning >&2", fs::perms(0755), {},
         "The station tool {tool} printed more than 1048576 bytes of output"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // The tool notes its id, which is also its group's.
        if (c.body) WriteTool(dir.path(), "echo $$ > tool.pid\n" + *c.body, c.permissions);

        const auto failure = FailureOf([&] { return AskTool(dir.path(), c.limits); });
        EXPECT_EQ(failure,
                  ReplaceAll(ReplaceAll(c.message, "{tool}", ToolPath(dir.path())), "{folder}", Folder(dir.path())));

        if (const auto group = ReadPid(dir.path() / "tool.pid")) {
            EXPECT_TRUE(EndsSoon([&] { return GroupRunning(*group); })) << "group " << *group;
        }
    }
}

TEST(StationTool, TrimsControlCharactersAtBothEndsOnly)
{
    const struct {
        const char* body;
        const char* dna;
    } cases[] = {
        {R"(printf 'DNA-0A1B2C\n')", "DNA-0A1B2C"},
        {R"(printf '  \n\n\t  DNA-0A1B2C  \r\n\n')", "DNA-0A1B2C"},
        {R"(printf 'first line\nsecond line\n')", "first line\nsecond line"},
        {R"(printf '\001\tA  B\r\n\tC\033\n')", "A  B\r\n\tC"},
        {R"(echo one; echo two >&2; echo three)", "one\nthree"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        WriteTool(dir.path(), c.body);
        EXPECT_EQ(AskTool(dir.path()).dna, c.dna) << c.body;
    }
}

TEST(StationTool, ArgumentsArriveAsSeparateWordsThatNothingInterprets)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), R"(printf '%s\n' "$0" "$#"; for a in "$@"; do printf '[%s]\n' "$a"; done)");
    const std::string tool = ToolPath(dir.path());

    const StationDna dna = AskTool(dir.path());
    EXPECT_EQ(dna.dna,
              tool + "\n6\n[--solicitacao]\n[55555555393]\n[12345678000195]\n[12349]\n[MG]\n[05/03/2024]");
    EXPECT_EQ(dna.output, dna.dna + "\n");
    EXPECT_EQ(dna.arguments, (std::vector<std::string>{tool, "--solicitacao", kCPF, kCNPJ, kCRM, kUF, kData}));

    // Each piece stays one word whatever it holds; an empty one keeps its place.
    const StationDnaQuery odd{"", kCPF, "1 2", "it's \"quoted\"", "05 03;$(touch x) `touch y` $HOME * \\"};
    EXPECT_EQ(ExtractStationDna({Folder(dir.path())}, odd, nullptr).dna,
              tool + "\n6\n[--solicitacao]\n[55555555393]\n[]\n[1 2]\n[it's \"quoted\"]\n"
                     "[05 03;$(touch x) `touch y` $HOME * \\]");
    EXPECT_FALSE(fs::exists(dir.path() / "x"));
    EXPECT_FALSE(fs::exists(dir.path() / "y"));
}

TEST(StationTool, RunsInTheFolderItWasFoundIn)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "Quintaro it's a $HOME; `touch ticks` $(touch dollar) \"x\" \\ & dir";
    fs::create_directory(folder);
    WriteTool(folder, "pwd -P");

    EXPECT_EQ(AskTool(folder).dna, fs::canonical(folder).string());
    // Nothing but the tool itself ran.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "gbasmsb.exe");
}

TEST(StationTool, LooksInTheFoldersInOrder)
{
    testsupport::TempDir first;
    testsupport::TempDir second;
    testsupport::TempDir third;
    const std::vector<std::string> both{Folder(first.path()), Folder(second.path())};

    EXPECT_EQ(FailureOf([&] { return ExtractStationDna(both, Query(), nullptr); }),
              "Unable to find the station tool gbasmsb.exe in " + both[0] + " or " + both[1]);
    EXPECT_EQ(FailureOf([&] {
                  return ExtractStationDna({both[0], both[1], Folder(third.path())}, Query(), nullptr);
              }),
              "Unable to find the station tool gbasmsb.exe in " + both[0] + ", " + both[1] + " or "
                  + Folder(third.path()));
    EXPECT_EQ(FailureOf([&] { return ExtractStationDna({}, Query(), nullptr); }),
              "Unable to find the station tool gbasmsb.exe: no folder to look in");

    // Missing in the first folder: the second one's, run in its own folder.
    WriteTool(second.path(), "pwd -P");
    StationDna dna = ExtractStationDna(both, Query(), nullptr);
    EXPECT_EQ(dna.dna, fs::canonical(second.path()).string());
    EXPECT_EQ(dna.arguments.front(), ToolPath(second.path()));

    // A folder of that name is no tool.
    fs::create_directory(first.path() / "gbasmsb.exe");
    EXPECT_EQ(ExtractStationDna(both, Query(), nullptr).dna, fs::canonical(second.path()).string());

    // In both: the first one's.
    fs::remove(first.path() / "gbasmsb.exe");
    WriteTool(first.path(), "echo first");
    dna = ExtractStationDna(both, Query(), nullptr);
    EXPECT_EQ(dna.dna, "first");
    EXPECT_EQ(dna.arguments.front(), ToolPath(first.path()));
}

TEST(StationTool, IsLookedForBesideTheProgramThenBesideTheSettings)
{
    const struct {
        const char* programFolder;
        const char* settingsPath;
        std::vector<std::string> folders;
    } cases[] = {
        {"/usr/bin/", "/home/ana/.config/quintaro/Quintaro.ini", {"/usr/bin/", "/home/ana/.config/quintaro/"}},
        // A portable copy keeps its settings beside the program: one folder.
        {"/media/usb/quintaro/", "/media/usb/quintaro/Quintaro.ini", {"/media/usb/quintaro/"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quintaro::StationToolFolders(c.programFolder, c.settingsPath), c.folders) << c.programFolder;
}

TEST(StationTool, AbortEndsAHangingToolAndItsWholeGroup)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), std::string(kLongSleep) + " & echo $! > grandchild.pid\necho $$ > tool.pid\nwait");
    const auto abort = AbortSignal::Create();

    Clock::time_point raisedAt;
    std::thread raiser([&] {
        // Raised once both processes run (or after a while regardless).
        for (const auto until = Clock::now() + kDyingTime; Clock::now() < until && !ReadPid(dir.path() / "tool.pid");)
            std::this_thread::sleep_for(5ms);
        raisedAt = Clock::now();
        abort->Raise();
    });
    bool aborted = false;
    try {
        AskTool(dir.path(), Limits(2 * kDyingTime), abort.get());
    } catch (const AbortError&) {
        aborted = true;
    }
    const auto endedAt = Clock::now();
    raiser.join();

    // Ended by the abort, not by the tool's limit, which would have thrown
    // another error; the bound only says the call did not go on waiting.
    EXPECT_TRUE(aborted);
    EXPECT_LT(endedAt - raisedAt, kDyingTime);
    const auto tool = ReadPid(dir.path() / "tool.pid");
    const auto grandchild = ReadPid(dir.path() / "grandchild.pid");
    ASSERT_TRUE(tool && grandchild);
    EXPECT_FALSE(Running(*tool)); // reaped by the call
    EXPECT_TRUE(EndsSoon([&] { return Running(*grandchild); }));
    EXPECT_TRUE(EndsSoon([&] { return GroupRunning(*tool); }));
}

TEST(StationTool, RaisedAbortStartsNothing)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), "touch started; echo DNA");
    const auto abort = AbortSignal::Create();
    abort->Raise();
    EXPECT_THROW(AskTool(dir.path(), {}, abort.get()), AbortError);
    EXPECT_FALSE(fs::exists(dir.path() / "started"));
}

// A tool that exits while something it started still holds the pipe: the
// call goes on with what the tool printed, well within the (short) limit, so
// a wait for the leftover would fail the test rather than slow it.
TEST(StationTool, LeftoverHoldingThePipeDoesNotHoldTheCall)
{
    {
        testsupport::TempDir dir;
        WriteTool(dir.path(), std::string(kLongSleep) + " & echo $! > leftover.pid\necho DNA-0A1B2C");
        EXPECT_EQ(AskTool(dir.path(), Limits(kDyingTime)).dna, "DNA-0A1B2C");
        // It was in the tool's group, so it went with it.
        const auto leftover = ReadPid(dir.path() / "leftover.pid");
        ASSERT_TRUE(leftover);
        EXPECT_TRUE(EndsSoon([&] { return Running(*leftover); }));
    }
    {
        // One that left the group (here its own session) is out of reach;
        // the tool waits until it has left.
        testsupport::TempDir dir;
        WriteTool(dir.path(), std::string("setsid sh -c 'echo $$ > leftover.pid; exec ") + kLongSleep + "' &\n"
                                  "while [ ! -s leftover.pid ]; do sleep 0.01; done\n"
                                  "echo DNA-0A1B2C");
        EXPECT_EQ(AskTool(dir.path(), Limits(kDyingTime)).dna, "DNA-0A1B2C");
        const auto leftover = ReadPid(dir.path() / "leftover.pid");
        ASSERT_TRUE(leftover);
        EXPECT_TRUE(Running(*leftover));
        kill(*leftover, SIGKILL); // the test's own leftover
    }
}

TEST(StationTool, LongOutputIsJoinedExactlyInOrder)
{
    testsupport::TempDir dir;
    // Larger than the pipe's 64 KiB: the tool would stall for ever if the
    // pipe were not drained while it runs.
    const std::string big = NumberedLines(4000);
    ASSERT_GT(big.size(), 128u * 1024);
    WriteFile(dir.path() / "big.txt", big);
    // Exactly as much as the bound allows.
    std::string bound = NumberedLines(30000);
    ASSERT_GT(bound.size(), quintaro::kStationToolOutputLimit);
    bound.resize(quintaro::kStationToolOutputLimit);
    WriteFile(dir.path() / "bound.txt", bound);

    const struct {
        const char* body;
        std::string expected;
    } cases[] = {
        {"cat big.txt", big},
        {"cat bound.txt", bound},
        // Many small writes racing the reads.
        {"i=0; while [ $i -lt 300 ]; do echo \"line $i of the station tool's output\"; i=$((i+1)); done",
         NumberedLines(300)},
    };
    for (const auto& c : cases) {
        WriteTool(dir.path(), c.body);
        const std::string output = AskTool(dir.path()).output;
        EXPECT_EQ(output.size(), c.expected.size()) << c.body;
        EXPECT_TRUE(output == c.expected) << c.body;
    }
}

TEST(StationTool, OutputUpToTheBoundIsKept)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), "head -c 1000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(AskTool(dir.path(), OutputLimit(1000)).dna, std::string(1000, 'x'));
}

// A warning on standard error is no part of the station's identity.
TEST(StationTool, StandardErrorIsKeptApartFromTheDna)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), "echo one; echo two >&2; echo DNA-0A1B2C; echo four >&2");
    const StationDna station = AskTool(dir.path());
    EXPECT_EQ(station.dna, "one\nDNA-0A1B2C");
    EXPECT_EQ(station.output, "one\nDNA-0A1B2C\n");
    EXPECT_EQ(station.errorOutput, "two\nfour\n");
}

// Both pipes are drained together: a tool that fills one while the other
// waits, or both at once, never stalls.
TEST(StationTool, BothOutputsAreDrainedTogether)
{
    testsupport::TempDir dir;
    const std::string big = NumberedLines(4000);
    ASSERT_GT(big.size(), 128u * 1024);
    WriteFile(dir.path() / "big.txt", big);
    for (const char* body : {"cat big.txt >&2; echo DNA-0A1B2C", "cat big.txt >&2 & cat big.txt; wait"}) {
        WriteTool(dir.path(), body);
        const StationDna station = AskTool(dir.path());
        EXPECT_TRUE(station.errorOutput == big) << body;
    }
}

TEST(StationTool, AFailingToolsStandardErrorComesWithTheError)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), "echo DNA-0A1B2C; printf 'licence expired\nsee the vendor\n' >&2; exit 3");
    try {
        AskTool(dir.path());
        ADD_FAILURE() << "the tool failed";
    } catch (const StationToolError& error) {
        EXPECT_EQ(error.what(), "The station tool " + ToolPath(dir.path()) + " ended with exit status 3: licence expired");
        EXPECT_EQ(error.Facts().errorOutput, "licence expired\nsee the vendor\n");
    }
}

TEST(StationTool, HandsOnTheProgramsStandardInputAndEnvironment)
{
    testsupport::TempDir dir;
    WriteFile(dir.path() / "input.txt", "typed into the program\n");
    WriteTool(dir.path(), "cat; printf '%s\\n' \"$QUINTARO_STATION_TEST\"");
    ScopedStdin input(dir.path() / "input.txt");
    setenv("QUINTARO_STATION_TEST", "set by the program", 1);
    const std::string output = AskTool(dir.path()).output;
    unsetenv("QUINTARO_STATION_TEST");
    EXPECT_EQ(output, "typed into the program\nset by the program\n");
}

TEST(StationTool, NoDescriptorForThePipeIsAnError)
{
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers probe memory through a pipe of their own when they check
    // the error's type: with no descriptor left they report a false fault.
    GTEST_SKIP() << "needs descriptors the sanitizers take for themselves";
#endif
    testsupport::TempDir dir;
    WriteTool(dir.path(), "echo never");
    std::optional<std::string> failure;
    {
        ScopedNoFreeDescriptor limit;
        failure = FailureOf([&] { return AskTool(dir.path()); });
    }
    EXPECT_EQ(failure, "Unable to start the station tool " + ToolPath(dir.path()) + ": Too many open files");
}

TEST(StationTool, LeavesNoDescriptorAndNoChildBehind)
{
    testsupport::TempDir dir;
    testsupport::TempDir empty;
    const auto abort = AbortSignal::Create();
    abort->Raise();
    const int before = OpenDescriptorCount();

    WriteTool(dir.path(), "echo out; echo err >&2");
    EXPECT_EQ(AskTool(dir.path()).output, "out\n");
    EXPECT_TRUE(FailureOf([&] { return AskTool(empty.path()); }));
    WriteTool(dir.path(), "exit 3");
    EXPECT_TRUE(FailureOf([&] { return AskTool(dir.path()); }));
    WriteTool(dir.path(), "exit 0", fs::perms(0644));
    EXPECT_TRUE(FailureOf([&] { return AskTool(dir.path()); }));
    WriteTool(dir.path(), kLongSleep);
    EXPECT_TRUE(FailureOf([&] { return AskTool(dir.path(), Limits(kShortTimeLimit)); }));
    WriteTool(dir.path(), "exec yes");
    EXPECT_TRUE(FailureOf([&] { return AskTool(dir.path(), OutputLimit(100)); }));
    EXPECT_THROW(AskTool(dir.path(), {}, abort.get()), AbortError);
    EXPECT_EQ(OpenDescriptorCount(), before);

    // Every child has been waited for.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StationTool, PipeReachesTheToolOnlyAsItsOutput)
{
    testsupport::TempDir dir;
    // Lists every descriptor of the tool, other than 1 and 2, that is open
    // on the same pipe as its standard output.
    WriteTool(dir.path(), "pipe=$(readlink /proc/$$/fd/1)\n"
                          "for f in /proc/$$/fd/*; do\n"
                          "  case ${f##*/} in 1|2) continue;; esac\n"
                          "  [ \"$(readlink \"$f\")\" = \"$pipe\" ] && echo \"also on ${f##*/}\"\n"
                          "done\n"
                          "echo checked\n");
    EXPECT_EQ(AskTool(dir.path()).output, "checked\n");
}

TEST(StationTool, ZeroBytesAreDropped)
{
    testsupport::TempDir dir;
    WriteTool(dir.path(), R"(printf 'AB\000CD\000')");
    const StationDna dna = AskTool(dir.path());
    EXPECT_EQ(dna.dna, "ABCD");
    EXPECT_EQ(dna.output, "ABCD");
}

TEST(StationTool, CharacterSplitBetweenTwoWritesSurvives)
{
    testsupport::ScopedLocale locale("C.UTF-8");
    if (!locale.available()) GTEST_SKIP() << "C.UTF-8 locale not installed";
    testsupport::TempDir dir;

    // Each character is written in two pieces, at every one of its inner
    // boundaries, with a pause between so that they arrive as two reads.
    for (const std::string character : {"\xC3\xA1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        const std::string text = std::string("a").append(character).append("b\n");
        for (std::size_t before = 1; before < character.size(); ++before) {
            const std::size_t cut = 1 + before;
            WriteTool(dir.path(), PrintfBytes(text.substr(0, cut)) + "; sleep 0.05; " + PrintfBytes(text.substr(cut)));
            EXPECT_EQ(AskTool(dir.path()).output, text) << character.size() << "/" << before;
        }
    }
}

TEST(StationTool, ReadsTheLocalesCharacterSet)
{
    testsupport::ScopedLocale locale("pt_BR.ISO-8859-1");
    if (!locale.available()) GTEST_SKIP() << "pt_BR.ISO-8859-1 locale not installed";
    testsupport::TempDir dir;
    WriteTool(dir.path(), R"(printf 'Jo\343o Jos\351 \341\n')");
    EXPECT_EQ(AskTool(dir.path()).dna, "João José á");
}

} // namespace
