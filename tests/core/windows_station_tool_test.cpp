// The station tool as pharmacies get it: a Windows console program, run
// through the real Wine in a prefix made for the test's own account.
#include <gtest/gtest.h>

#include "core/run/station_tool.h"
#include "core/run/wine.h"
#include "tests/core/settings_fixtures.h"
#include "tests/support/scoped_env.h"
#include "base/owned_fd.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using quintaro::ProgramKind;
using quintaro::StationDna;
using quintaro::StationToolError;
using quintaro::StationToolLimits;
using quintaro::StationToolProblem;
using settingstest::ScopedVariable;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kCPF[] = "55555555393";

const char* ToolBuilt(int bits)
{
#if defined(QUINTARO_WINDOWS_TOOL_64) && defined(QUINTARO_WINDOWS_TOOL_32)
    return bits == 64 ? QUINTARO_WINDOWS_TOOL_64 : QUINTARO_WINDOWS_TOOL_32;
#else
    (void)bits;
    return nullptr;
#endif
}

// The tool in a folder of its own, as gbasmsb.exe.
struct ToolFolder {
    testsupport::TempDir dir;
    explicit ToolFolder(const fs::path& program) { fs::copy_file(program, dir.path() / "gbasmsb.exe"); }
    std::string Path() const { return (dir.path() / "gbasmsb.exe").string(); }
};

StationDna Ask(const ToolFolder& tool, const StationToolLimits& limits = {},
               const quintaro::StationToolStatus& status = {})
{
    return quintaro::ExtractStationDna({tool.dir.path().string() + "/"}, {"12345678000195", kCPF, "12349", "MG", "05/03/2024"},
                                       nullptr, limits, status);
}

std::optional<StationToolError> FailureOf(const ToolFolder& tool, const StationToolLimits& limits = {})
{
    try {
        Ask(tool, limits);
    } catch (const StationToolError& error) {
        return error;
    }
    return std::nullopt;
}

// Processes whose command line names this folder: what is left of a run.
std::vector<std::string> ProcessesIn(const fs::path& folder)
{
    std::vector<std::string> found;
    const std::string name = folder.filename().string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(name) != std::string::npos) found.push_back(entry.path().filename().string());
    }
    return found;
}

// Waits on a pidfd for each process left (they are not the test's children,
// so waitpid cannot); a process that started meanwhile is found next round.
bool GoneSoon(const fs::path& folder)
{
    const auto until = Clock::now() + 10s;
    for (std::vector<std::string> left = ProcessesIn(folder); !left.empty(); left = ProcessesIn(folder)) {
        for (const std::string& pid : left) {
            const quintaro::OwnedFd process(static_cast<int>(::syscall(SYS_pidfd_open, std::stoi(pid), 0)));
            if (process.Get() < 0) continue;  // already gone
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            pollfd ended{process.Get(), POLLIN, 0};
            if (rest <= 0ms || ::poll(&ended, 1, static_cast<int>(rest.count())) == 0) return false;
        }
    }
    return true;
}

// Waits for the prefix's Wine server to end by itself, as it does a few
// seconds after its last program; the time it took.
std::chrono::milliseconds WaitForWineServer(const std::string& prefix)
{
    const auto started = Clock::now();
    const std::string command = "WINEPREFIX='" + prefix + "' wineserver -w";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
}

class WindowsTool : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!ToolBuilt(GetParam())) GTEST_SKIP() << "no mingw-w64 cross compiler for " << GetParam() << " bits";
        const quintaro::WineInstallation wine = quintaro::FindWine();
        if (!quintaro::CanRun(wine, GetParam() == 64 ? ProgramKind::Windows64 : ProgramKind::Windows32))
            GTEST_SKIP() << "no Wine for " << GetParam() << "-bit programs";
    }
    fs::path Program() const { return ToolBuilt(GetParam()); }

    testsupport::TempDir account;
    ScopedVariable data{"XDG_DATA_HOME", account.path().c_str()};
    ScopedVariable locale{"LC_ALL", "pt_BR.UTF-8"};
    std::string prefix = (account.path() / "quintaro/wine").string();
};

TEST_P(WindowsTool, RunsThroughWineOnAFreshAccountAndAgain)
{
    ToolFolder tool(Program());
    EXPECT_EQ(quintaro::ReadProgramKind(tool.Path()), GetParam() == 64 ? ProgramKind::Windows64 : ProgramKind::Windows32);

    std::vector<std::string> said;
    const auto first = Clock::now();
    const StationDna station = Ask(tool, {}, [&](const std::string& text) { said.push_back(text); });
    const auto firstTime = Clock::now() - first;
    // Standard output alone, trimmed: not Wine's diagnostics, not the warning.
    EXPECT_EQ(station.dna, std::string("DNA-") + kCPF + "-7");
    EXPECT_EQ(station.errorOutput, "aviso: licença vence em 10 dias\r\n");
    EXPECT_EQ(said, std::vector<std::string>{quintaro::kWinePreparationStatus});
    EXPECT_EQ(settingstest::ModeOf(prefix), 0700u);
    ASSERT_FALSE(station.arguments.empty());
    EXPECT_EQ(station.arguments[1], tool.Path());

    said.clear();
    const auto second = Clock::now();
    EXPECT_EQ(Ask(tool, {}, [&](const std::string& text) { said.push_back(text); }).dna,
              std::string("DNA-") + kCPF + "-7");
    const auto secondTime = Clock::now() - second;
    EXPECT_TRUE(said.empty()) << said.front();
    RecordProperty("first_start_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(firstTime).count()));
    RecordProperty("later_start_ms", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(secondTime).count()));

    // The server the prefix started ends by itself, with Wine's few seconds.
    EXPECT_LT(WaitForWineServer(prefix), 30s);
}

// Every way a Windows tool can go wrong ends within its bound with its own
// error, and leaves nothing of the run behind.
TEST_P(WindowsTool, BadToolsEndWithTheirErrorAndLeaveNothingRunning)
{
    ToolFolder tool(Program());
    StationToolLimits shortLimits;
    shortLimits.timeLimit = 5s;
    shortLimits.maxOutputBytes = 64 * 1024;
    const struct {
        const char* does;
        StationToolLimits limits;
        StationToolProblem problem;
        std::string message;
        std::string errorOutput;
    } cases[] = {
        {"fail", {}, StationToolProblem::Failed,
         "The station tool " + tool.Path() + " ended with exit status 3: licença vencida", "licença vencida\r\n"},
        {"hang", shortLimits, StationToolProblem::TimeLimit,
         "The station tool " + tool.Path() + " exceeded its time limit of 5 seconds", ""},
        {"flood-out", shortLimits, StationToolProblem::TooMuchOutput,
         "The station tool " + tool.Path() + " printed more than 65536 bytes of output", ""},
        {"flood-err", shortLimits, StationToolProblem::TooMuchOutput,
         "The station tool " + tool.Path() + " printed more than 65536 bytes of output", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.does);
        ScopedVariable does("QUINTARO_TOOL_DOES", c.does);
        const auto failure = FailureOf(tool, c.limits);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Facts().problem, c.problem);
        EXPECT_EQ(failure->what(), c.message);
        EXPECT_EQ(failure->Facts().errorOutput, c.errorOutput);
        EXPECT_TRUE(GoneSoon(tool.dir.path())) << "left running: " << ProcessesIn(tool.dir.path()).front();
    }
    // A Windows program writes its code page: cp1252 for pt_BR.
    ScopedVariable does("QUINTARO_TOOL_DOES", "accent");
    EXPECT_EQ(Ask(tool).dna, std::string("Estação-") + kCPF);
    EXPECT_LT(WaitForWineServer(prefix), 30s);
}

// Closing the window while Wine makes its prefix ends the call at once; the
// next run makes the prefix afresh.
TEST_P(WindowsTool, AnAbortWhileWineIsPreparedEndsTheCallAtOnce)
{
    ToolFolder tool(Program());
    const auto abort = base::AbortSignal::Create();
    Clock::time_point raised;
    std::thread raiser;
    // Raised once Wine is at work on the prefix: its first files are there.
    const auto raiseOnceWineWorks = [&](const std::string&) {
        raiser = std::thread([&] {
            // The prefix's folder is made before this status is told.
            const quintaro::OwnedFd events(::inotify_init1(IN_CLOEXEC));
            ::inotify_add_watch(events.Get(), prefix.c_str(), IN_CREATE | IN_MOVED_TO);
            std::error_code error;
            if (fs::is_empty(prefix, error)) {
                pollfd created{events.Get(), POLLIN, 0};
                ::poll(&created, 1, 60'000);
            }
            raised = Clock::now();
            abort->Raise();
        });
    };
    EXPECT_THROW(quintaro::ExtractStationDna({tool.dir.path().string() + "/"}, {"1", kCPF, "2", "MG", "05/03/2024"},
                                             abort.get(), {}, raiseOnceWineWorks),
                 base::AbortError);
    const auto ended = Clock::now();
    ASSERT_TRUE(raiser.joinable());
    raiser.join();
    // The prefix was not waited for (it is not set up), only Wine's own
    // ending of its server, which has a bound of a few seconds; far below
    // the 120 seconds the making may take.
    EXPECT_FALSE(quintaro::IsWinePrefixReady(prefix));
    EXPECT_LT(ended - raised, 15s);
    WaitForWineServer(prefix);
}

INSTANTIATE_TEST_SUITE_P(Bits, WindowsTool, testing::Values(64, 32),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Bit"; });

// What keeps a Windows tool from running is found before Wine starts: the
// error says which kind the tool is and what is missing, and nothing runs.
TEST(WindowsToolCannotRun, SaysWhatIsMissing)
{
    if (!ToolBuilt(64)) GTEST_SKIP() << "no mingw-w64 cross compilers";
    testsupport::TempDir account;
    ScopedVariable data("XDG_DATA_HOME", account.path().c_str());

    // Cut short: the header is there, the sections' data is not.
    ToolFolder damaged(ToolBuilt(64));
    fs::resize_file(damaged.Path(), 4096);
    auto failure = FailureOf(damaged);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Facts().problem, StationToolProblem::DamagedProgram);
    EXPECT_EQ(failure->Facts().programKind, ProgramKind::WindowsDamaged);

    // No Wine on PATH at all.
    testsupport::TempDir emptyBin;
    {
        ScopedVariable path("PATH", emptyBin.path().c_str());
        ToolFolder tool(ToolBuilt(32));
        failure = FailureOf(tool);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Facts().problem, StationToolProblem::WineMissing);
        EXPECT_FALSE(failure->Facts().wineFound);
        EXPECT_EQ(failure->what(), "The station tool " + tool.Path() + " is a 32-bit Windows program, and Wine (wine) is not on PATH");
    }

    // Wine whose 32-bit part is missing: its loaders' folder has only wine64.
    const quintaro::WineInstallation real = quintaro::FindWine();
    if (!real.launcher.empty()) {
        testsupport::TempDir install;
        fs::create_directories(install.path() / "bin");
        fs::create_directories(install.path() / "lib/wine");
        settingstest::WriteText(install.path() / "bin/wine", "#!/bin/sh\nexec " + real.launcher + " \"$@\"\n");
        fs::permissions(install.path() / "bin/wine", fs::perms(0755));
        fs::create_symlink(fs::canonical(real.launcher).parent_path().parent_path() / "lib/wine/wine64",
                           install.path() / "lib/wine/wine64");
        ScopedVariable path("PATH", (install.path() / "bin").c_str());
        ToolFolder tool(ToolBuilt(32));
        failure = FailureOf(tool);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->Facts().problem, StationToolProblem::WineMissing);
        EXPECT_TRUE(failure->Facts().wineFound);
        EXPECT_EQ(failure->Facts().programKind, ProgramKind::Windows32);
        EXPECT_EQ(failure->what(), "The station tool " + tool.Path() + " is a 32-bit Windows program, and Wine's 32-bit part is not installed");
    }
    EXPECT_FALSE(fs::exists(account.path() / "quintaro")) << "no prefix for a tool that cannot run";

    // A prefix folder that cannot be made (its parent is a file, which holds for root too).
    settingstest::WriteText(account.path() / "not-a-folder", "");
    ScopedVariable blocked("XDG_DATA_HOME", (account.path() / "not-a-folder").c_str());
    ToolFolder tool(ToolBuilt(64));
    failure = FailureOf(tool);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Facts().problem, StationToolProblem::WinePrefixFailed);
    EXPECT_EQ(failure->Facts().winePrefix, (account.path() / "not-a-folder/quintaro/wine").string());
    EXPECT_EQ(failure->Facts().startError, ENOTDIR);
}

TEST(WindowsCodePage, FollowsTheLocaleAsWineDoes)
{
    const struct {
        const char* locale;
        const char* codePage;
    } cases[] = {
        {"pt_BR.UTF-8", "CP1252"}, {"C", "CP1252"},      {"", "CP1252"},         {"pl_PL.UTF-8", "CP1250"},
        {"ru_RU", "CP1251"},       {"zh_TW.UTF-8", "CP950"}, {"zh_CN.UTF-8", "CP936"}, {"ja_JP.eucJP", "CP932"},
    };
    ScopedVariable ctype("LC_CTYPE", nullptr);
    ScopedVariable lang("LANG", nullptr);
    for (const auto& c : cases) {
        ScopedVariable all("LC_ALL", c.locale);
        EXPECT_EQ(quintaro::WindowsCodePage(), c.codePage) << c.locale;
    }
}

} // namespace
