// The program itself, started with saved passwords and aborted once its
// window is up, leaves no core file that holds them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/settings_file.h"
#include "tests/core/secret_scan.h"
#include "tests/core/settings_fixtures.h"
#include "tests/support/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using secretscan::ClearForms;
using secretscan::Holds;

// A child process started with its core size limit raised as far as it
// goes, in a given working folder, its output into a file. Killed and
// waited for on the way out if still running.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& workFolder,
          const fs::path& output)
    {
        // Everything the child needs is made before the fork: after it only
        // async-signal-safe calls.
        std::vector<char*> args, envp;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        args.push_back(nullptr);
        envp.push_back(nullptr);
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = core.rlim_max;
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) throw std::runtime_error("cannot open " + output.string());

        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(workFolder.c_str()) != 0 || setrlimit(RLIMIT_CORE, &core) != 0 || dup2(out, 1) < 0 ||
                dup2(out, 2) < 0)
                _exit(126);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        close(out);
        if (pid_ < 0) throw std::runtime_error("fork failed");
    }
    ~Child()
    {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        Wait();
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running()
    {
        int status = 0;
        if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == 0) return pid_ > 0;
        status_ = status;
        pid_ = -1;
        return false;
    }
    int Wait()
    {
        if (pid_ > 0) {
            int status = 0;
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            status_ = status;
            pid_ = -1;
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = 0;
};

// The process's CPU time so far and whether it is asleep, from /proc.
struct Activity {
    bool asleep = false;
    unsigned long long ticks = 0;
};

std::optional<Activity> ActivityOf(pid_t pid)
{
    const std::string stat = secretscan::ReadAll("/proc/" + std::to_string(pid) + "/stat");
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(nameEnd + 2));
    std::string state, skip;
    unsigned long long utime = 0, stime = 0;
    fields >> state;
    for (int field = 4; field <= 13; ++field) fields >> skip;
    fields >> utime >> stime;
    if (!fields) return std::nullopt;
    return Activity{state == "S", utime + stime};
}

// Waits until the child sits idle in its message loop: asleep, with no CPU
// time spent over a few looks in a row.
bool WaitUntilIdle(Child& child)
{
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    int quietLooks = 0;
    unsigned long long lastTicks = ~0ull;
    while (std::chrono::steady_clock::now() < giveUp && child.Running()) {
        const auto now = ActivityOf(child.Pid());
        if (!now) return false;
        quietLooks = now->asleep && now->ticks == lastTicks ? quietLooks + 1 : 0;
        lastTicks = now->ticks;
        if (quietLooks >= 5) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Where this machine writes core files of a process working in workFolder;
// none when they go to a handler program, out of reach of a test.
std::optional<fs::path> CoreFolder(const fs::path& workFolder, std::string& pattern)
{
    pattern = secretscan::ReadAll("/proc/sys/kernel/core_pattern");
    while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == ' ')) pattern.pop_back();
    if (pattern.empty() || pattern.front() == '|') return std::nullopt;
    const fs::path where(pattern);
    if (!where.is_absolute()) return workFolder / where.parent_path();
    if (where.parent_path().string().find('%') != std::string::npos) return std::nullopt;
    return where.parent_path();
}

std::vector<fs::path> FilesChangedSince(const fs::path& folder, fs::file_time_type since)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && it->last_write_time(ec) >= since) files.push_back(it->path());
    return files;
}

bool AnyHolds(const std::vector<fs::path>& files, const std::vector<std::string>& forms)
{
    for (const fs::path& file : files)
        if (Holds(secretscan::ReadAll(file), forms)) return true;
    return false;
}

TEST(SecretsInCoreDump, TheProgramLeavesNoCoreWithThePasswords)
{
    testsupport::TempDir workFolder;   // the child's working folder, where a relative pattern puts cores
    testsupport::TempDir outputFolder;
    std::string pattern;
    const std::optional<fs::path> coreFolder = CoreFolder(workFolder.path(), pattern);
    if (!coreFolder)
        GTEST_SKIP() << "core files go to a handler (core_pattern \"" << pattern << "\"), out of this test's reach";

    // First a small process that holds a marker and aborts: this shows that
    // here a core file is written, where, and that it holds what the process
    // held.
    {
        const std::string marker = secretscan::Marker("Controle");
        const auto start = secretscan::FileTimeNow();
        Child shell({"/bin/sh", "-c", "segredo=" + marker + "; kill -ABRT $$"}, {}, workFolder.path(),
                    outputFolder.path() / "shell.txt");
        const int status = shell.Wait();
        const auto cores = FilesChangedSince(*coreFolder, start);
        if (!WIFSIGNALED(status) || !WCOREDUMP(status) || !AnyHolds(cores, ClearForms({marker})))
            GTEST_SKIP() << "this machine writes no readable core file for an aborted process (core_pattern \""
                         << pattern << "\")";
        for (const fs::path& core : cores) fs::remove(core);
    }

    // The program, in a folder of its own with its settings file.
    const settingstest::ScopedKeyFolder keys;
    testsupport::TempDir programFolder;
    const fs::path program = programFolder.path() / "quintaro";
    fs::copy_file(QUINTARO_PROGRAM, program);
    const std::string senhaFarmacia = secretscan::Marker("SenhaFarmacia");
    const std::string senhaVendedor = secretscan::Marker("SenhaVendedor");
    quintaro::SaveFields((programFolder.path() / "Quintaro.ini").string(),
                         {"12.345.678/0001-95", "farmacia", senhaFarmacia, "123.456.789-01", senhaVendedor});
    const std::vector<std::string> forms = ClearForms({senhaFarmacia, senhaVendedor});

    const auto start = secretscan::FileTimeNow();
    // Whatever Qt keeps for the user goes to a scratch folder, not the
    // working folder the cores are looked for in.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + keys.Config().string(),
                                    "HOME=" + outputFolder.path().string(),
                                    "XDG_RUNTIME_DIR=" + outputFolder.path().string(),
                                    // A sanitizer build would keep the core small itself.
                                    "ASAN_OPTIONS=disable_coredump=0"};
    Child child({program.string()}, env, workFolder.path(), outputFolder.path() / "program.txt");
    const bool idle = WaitUntilIdle(child);
    const std::string startOutput = secretscan::ReadAll(outputFolder.path() / "program.txt");
    ASSERT_TRUE(idle) << "the program did not come to rest; it printed:\n" << startOutput;
    kill(child.Pid(), SIGABRT);
    const int status = child.Wait();

    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status));
    const auto cores = FilesChangedSince(*coreFolder, start);
    EXPECT_FALSE(AnyHolds(cores, forms));
    EXPECT_EQ(cores, std::vector<fs::path>{});
    EXPECT_FALSE(Holds(secretscan::ReadAll(outputFolder.path() / "program.txt"), forms));
}

} // namespace
