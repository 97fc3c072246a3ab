// quintaro-cli run as the real program in a child process. It runs from a
// portable copy in a scratch program folder, which holds its settings file
// and a station tool script beside it; the password key lives in a scratch
// folder. The child starts in a session of its own, so it has no terminal
// unless it is given a pseudo-terminal; what it prints goes to files.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/owned_fd.h"
#include "tests/support/scoped_env.h"

extern char** environ;

namespace clitest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The station tool prints a DNA made of its arguments, and notes them and
// its environment, so a test sees what a child process of the program sees.
inline constexpr char kStationTool[] =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$@\"; env; } >> \"$(dirname \"$0\")/tool-started-with.txt\"\n"
    "printf 'DNA'\n"
    "for argument in \"$@\"; do printf '|%s' \"$argument\"; done\n"
    "printf '\\r\\n'\n";

inline std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A program folder with quintaro-cli and gbasmsb.exe in it.
class PortableCopy {
public:
    PortableCopy()
    {
        // A hard link is the program itself under another name: the program
        // finds its folder by the name it was started with.
        std::error_code linked;
        fs::create_hard_link(QUINTARO_CLI_PROGRAM, Program(), linked);
        if (linked) fs::copy_file(QUINTARO_CLI_PROGRAM, Program());
        std::ofstream(folder_.path() / "gbasmsb.exe") << kStationTool;
        fs::permissions(folder_.path() / "gbasmsb.exe", fs::perms::owner_all);
    }

    const fs::path& Folder() const { return folder_.path(); }
    fs::path Program() const { return folder_.path() / "quintaro-cli"; }
    fs::path SettingsPath() const { return folder_.path() / "Quintaro.ini"; }
    // What the station tool was started with, and its environment.
    std::string ToolLog() const { return ReadFile(folder_.path() / "tool-started-with.txt"); }

private:
    testsupport::TempDir folder_;
};

// How a child ended: its exit status, or 128 plus the signal that ended it.
inline int ExitCodeOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

struct Terminal {
    bool use = false;  // a pseudo-terminal as the child's controlling terminal
};

class CliChild {
public:
    // args follow the program's name; environment holds "NAME=value"
    // entries besides PATH, the locale and XDG_CONFIG_HOME = configHome.
    CliChild(const PortableCopy& copy, const fs::path& configHome, std::vector<std::string> args,
             std::vector<std::string> environment = {}, Terminal terminal = {})
        : CliChild(copy.Program(), configHome, std::move(args), std::move(environment), terminal)
    {
    }
    // The program at that path, wherever it is.
    CliChild(const fs::path& program, const fs::path& configHome, std::vector<std::string> args,
             std::vector<std::string> environment = {}, Terminal terminal = {})
        : out_(captures_.path() / "stdout"), err_(captures_.path() / "stderr")
    {
        args.insert(args.begin(), program.string());
        environment.push_back("PATH=/usr/bin:/bin");
        environment.push_back("LC_ALL=C.UTF-8");
        environment.push_back("XDG_CONFIG_HOME=" + configHome.string());
        // Transcripts beside the key, never in a real home folder.
        environment.push_back("XDG_STATE_HOME=" + (configHome / "state").string());
        // A build under the sanitizers hands its settings on.
        for (char** entry = environ; *entry; ++entry) {
            const std::string_view e(*entry);
            if (e.starts_with("ASAN_") || e.starts_with("UBSAN_") || e.starts_with("LSAN_"))
                environment.emplace_back(e);
        }
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(environment);

        const quintaro::OwnedFd out(::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const quintaro::OwnedFd err(::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        const quintaro::OwnedFd none(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!out.IsOpen() || !err.IsOpen() || !none.IsOpen()) throw std::runtime_error("cannot open the captures");
        if (terminal.use) StartOnTerminal(argv, envp, out.Get(), err.Get(), none.Get());
        else StartWithoutTerminal(argv, envp, out.Get(), err.Get(), none.Get());
    }

    ~CliChild()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    CliChild(const CliChild&) = delete;
    CliChild& operator=(const CliChild&) = delete;

    // Waits for the child to end and gives its exit code; a child still
    // running at the limit is killed and the test fails.
    int Wait(std::chrono::seconds limit = 120s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                pid_ = -1;
                exitCode_ = ExitCodeOf(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "quintaro-cli still running after " << limit.count() << " s";
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return exitCode_;
    }

    // Waits until the condition holds, at most the limit; false when it never did.
    template <class Condition>
    static bool WaitFor(Condition condition, std::chrono::seconds limit = 60s)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    void Signal(int signal) const
    {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
    // The pseudo-terminal's other side: what the child shows on its
    // terminal is read here, and what is written here is typed.
    int TerminalFd() const { return master_.Get(); }
    // The child's terminal settings as they stand, also once it has ended.
    termios TerminalSettings() const
    {
        termios settings{};
        ::tcgetattr(slave_.Get(), &settings);
        return settings;
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& texts)
    {
        std::vector<char*> pointers;
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
        return pointers;
    }

    void StartWithoutTerminal(std::vector<char*>& argv, std::vector<char*>& envp, int out, int err, int none)
    {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_adddup2(&actions, none, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
        // A session of its own has no controlling terminal: /dev/tty cannot be opened.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error(std::string("cannot start quintaro-cli: ") + std::strerror(spawned));
        }
    }

    void StartOnTerminal(std::vector<char*>& argv, std::vector<char*>& envp, int out, int err, int none)
    {
        master_ = quintaro::OwnedFd(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!master_.IsOpen() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0)
            throw std::runtime_error("no pseudo-terminal");
        const std::string slave = ::ptsname(master_.Get());
        // Held here too, so the terminal outlives the child for a look at its settings.
        slave_ = quintaro::OwnedFd(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        if (!slave_.IsOpen()) throw std::runtime_error("cannot open the pseudo-terminal");
        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            // Only async-signal-safe calls between fork and exec. A session
            // leader that opens a terminal makes it its controlling one.
            ::setsid();
            const int terminal = ::open(slave.c_str(), O_RDWR);
            if (terminal < 0 || ::dup2(none, STDIN_FILENO) < 0 || ::dup2(out, STDOUT_FILENO) < 0 ||
                ::dup2(err, STDERR_FILENO) < 0)
                ::_exit(127);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
    }

    testsupport::TempDir captures_;
    fs::path out_;
    fs::path err_;
    quintaro::OwnedFd master_;
    quintaro::OwnedFd slave_;
    pid_t pid_ = -1;
    int exitCode_ = -1;
};

} // namespace clitest
