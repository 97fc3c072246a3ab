// quintaro --autorizador-local as it is started: the real program,
// offscreen, in a child process. The stand-in it starts keeps its CA in a
// temporary folder, which goes with the program, also when a signal ends it.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/owned_fd.h"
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

int MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Until the stand-in's CA is in its folder under temporary, at most the
// limit: inotify says when a folder or a file appears there, and each
// folder that appears is watched in its turn.
bool WaitForCa(const fs::path& temporary, std::chrono::seconds limit)
{
    const quintaro::OwnedFd events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    constexpr std::uint32_t kAppears = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE;
    if (!events.IsOpen() || ::inotify_add_watch(events.Get(), temporary.c_str(), kAppears) < 0)
        throw std::runtime_error("inotify");
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // Watched before it is looked at, so nothing made in between is missed.
        for (const fs::path& folder : StandInFolders(temporary)) {
            ::inotify_add_watch(events.Get(), folder.c_str(), kAppears);
            if (fs::exists(folder / "ca.pem")) return true;
        }
        pollfd wait{events.Get(), POLLIN, 0};
        if (::poll(&wait, 1, MillisecondsLeft(deadline)) != 1) return false;
        char drained[4096];
        while (::read(events.Get(), drained, sizeof drained) > 0) {
        }
    }
}

// Until the child ends, at most the limit: its pidfd becomes readable then.
bool WaitForEnd(pid_t pid, int& status, std::chrono::seconds limit)
{
    // Through syscall: Debian 12's <sys/pidfd.h> declares pidfd_open without C linkage.
    const quintaro::OwnedFd process(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process.IsOpen()) throw std::runtime_error("pidfd_open");
    pollfd wait{process.Get(), POLLIN, 0};
    if (::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(limit).count())) != 1) return false;
    return ::waitpid(pid, &status, 0) == pid;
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
        const bool started = WaitForCa(temporary, 60s);
        ::kill(pid, started ? signal : SIGKILL);
        int status = 0;
        const bool ended = WaitForEnd(pid, status, 60s);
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
