// quintaro --autorizador-local as it is started: the real program,
// offscreen, in a child process. The stand-in it starts keeps its CA in a
// temporary folder, which goes with the program, also when a signal ends it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scoped_env.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The stand-in's folders under a temporary folder.
std::vector<fs::path> StandInFolders(const fs::path& temporary)
{
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(temporary))
        if (entry.path().filename().string().starts_with("quintaro-autorizador-")) folders.push_back(entry.path());
    return folders;
}

template <class Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(LocalAuthorizerProgram, ItsFolderGoesWhenASignalEndsTheWindow)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        testsupport::TempDir home;
        const fs::path temporary = home.path() / "tmp";
        const fs::path runtime = home.path() / "runtime";
        fs::create_directory(temporary);
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        std::vector<std::string> environment = {
            "PATH=/usr/bin:/bin", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen", "TMPDIR=" + temporary.string(),
            "XDG_RUNTIME_DIR=" + runtime.string(), "XDG_CONFIG_HOME=" + (home.path() / "config").string(),
            "XDG_STATE_HOME=" + (home.path() / "state").string(),
        };
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view e(*entry);
            if (e.starts_with("ASAN_") || e.starts_with("UBSAN_") || e.starts_with("LSAN_")) environment.emplace_back(e);
        }
        std::string program = QUINTARO_PROGRAM;
        std::string option = "--autorizador-local";
        std::vector<char*> argv = {program.data(), option.data(), nullptr};
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);

        // Its CA is made before the window shows.
        const bool started = WaitFor([&] {
            const auto folders = StandInFolders(temporary);
            return !folders.empty() && fs::exists(folders.front() / "ca.pem");
        });
        ::kill(pid, started ? signal : SIGKILL);
        int status = 0;
        const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(ended) << "still running after the signal";
        ASSERT_TRUE(started) << "the stand-in's folder never showed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(StandInFolders(temporary), std::vector<fs::path>{});
    }
}

} // namespace
