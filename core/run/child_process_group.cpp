#include "core/run/child_process_group.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

extern char** environ;

namespace quintaro {
namespace {

// posix_spawn's own error convention: the error number is the result.
void ThrowIfFailed(int result, const char* what)
{
    if (result != 0) throw std::system_error(result, std::generic_category(), what);
}

class SpawnFileActions {
public:
    SpawnFileActions() { ThrowIfFailed(posix_spawn_file_actions_init(&actions_), "posix_spawn_file_actions_init"); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() { ThrowIfFailed(posix_spawnattr_init(&attributes_), "posix_spawnattr_init"); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

// The null-terminated list of pointers exec wants.
std::vector<char*> WritablePointers(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcessGroup::ChildProcessGroup(const std::vector<std::string>& arguments, const std::string& workingFolder,
                                     int outputFd, int errorFd, const std::vector<std::string>* environment)
{
    SpawnFileActions actions;
    // dup2 clears close-on-exec on the copies, so only these two reach the
    // program; the pipes' own ends are close-on-exec.
    ThrowIfFailed(posix_spawn_file_actions_adddup2(actions.get(), outputFd, STDOUT_FILENO), "adddup2");
    ThrowIfFailed(posix_spawn_file_actions_adddup2(actions.get(), errorFd, STDERR_FILENO), "adddup2");
    ThrowIfFailed(posix_spawn_file_actions_addchdir_np(actions.get(), workingFolder.c_str()), "addchdir");

    // A group of its own (its id is the child's), no signal blocked and a
    // default SIGPIPE, whatever the calling thread has set up.
    SpawnAttributes attributes;
    sigset_t none;
    sigset_t pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ThrowIfFailed(posix_spawnattr_setpgroup(attributes.get(), 0), "setpgroup");
    ThrowIfFailed(posix_spawnattr_setsigmask(attributes.get(), &none), "setsigmask");
    ThrowIfFailed(posix_spawnattr_setsigdefault(attributes.get(), &pipeSignal), "setsigdefault");
    ThrowIfFailed(posix_spawnattr_setflags(attributes.get(),
                                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF),
                  "setflags");

    // argv and envp want writable strings.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv = WritablePointers(words);
    std::vector<std::string> variables = environment ? *environment : std::vector<std::string>{};
    std::vector<char*> envp = WritablePointers(variables);
    // The result carries the error of a chdir or exec that failed in the child.
    ThrowIfFailed(posix_spawn(&pid_, argv[0], actions.get(), attributes.get(), argv.data(),
                              environment ? envp.data() : environ),
                  "posix_spawn");

    // The child is not reaped yet, so its id cannot have been reused. Without
    // a pidfd the caller asks HasEnded() instead.
    // (The system call itself: glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.)
    endFd_ = OwnedFd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
}

bool ChildProcessGroup::HasEnded() const
{
    if (ending_) return true;
    siginfo_t info{};
    // WNOWAIT leaves the leader a zombie: its id keeps naming the group.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno != EINTR;
    return info.si_pid != 0;
}

ChildEnding ChildProcessGroup::End() noexcept
{
    if (ending_) return *ending_;
    // Before the wait: once the leader is reaped its id is free for reuse.
    ::kill(-pid_, SIGKILL);
    ChildEnding ending;
    while (::waitpid(pid_, &ending.waitStatus, 0) < 0) {
        if (errno == EINTR) continue;
        ending.waitError = errno;
        break;
    }
    ending_ = ending;
    return ending;
}

} // namespace quintaro
