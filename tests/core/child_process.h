// A test-only program run as a child process, talked to through pipes on its
// standard input and output. A child still running when the object goes is
// killed and waited for.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/owned_fd.h"

extern char** environ;

namespace settingstest {

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        const quintaro::OwnedFd childIn(in[0]);
        toChild_ = quintaro::OwnedFd(in[1]);
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        fromChild_ = quintaro::OwnedFd(out[0]);
        const quintaro::OwnedFd childOut(out[1]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childIn.Get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOut.Get(), STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(spawned));
        }
    }

    ~ChildProcess()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void Send(char command)
    {
        // MSG_NOSIGNAL is for sockets only: a pipe whose reader is gone
        // raises SIGPIPE, which would end the whole test program.
        sigset_t pipe;
        sigset_t previous;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &previous);
        const bool sent = ::write(toChild_.Get(), &command, 1) == 1;
        if (!sent && errno == EPIPE) {
            const timespec now{};
            sigtimedwait(&pipe, nullptr, &now); // takes the pending SIGPIPE
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        if (!sent) throw std::runtime_error("the child is gone");
    }

    // A fixed-size reply; throws when the child ended without it.
    template <typename T>
    T Receive()
    {
        T value{};
        auto* bytes = reinterpret_cast<char*>(&value);
        for (std::size_t got = 0; got < sizeof value;) {
            const ssize_t n = ::read(fromChild_.Get(), bytes + got, sizeof value - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw std::runtime_error("the child ended without replying");
            got += static_cast<std::size_t>(n);
        }
        return value;
    }

    // The wait status once the child has ended; none while it runs.
    std::optional<int> Ended()
    {
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    quintaro::OwnedFd toChild_;
    quintaro::OwnedFd fromChild_;
};

// How a child ended, for messages.
inline std::string HowItEnded(int status)
{
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("signal ") + ::strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace settingstest
