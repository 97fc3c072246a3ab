#include "app/core/console_capture.h"

#include "app/core/locale_charset.h"
#include "app/core/owned_fd.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quintaro {
namespace {

// The command's output is read this many bytes at a time.
constexpr std::size_t kReadSize = 255;

// A started child, waited for exactly once so that it never stays a zombie.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { wait(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void adopt(pid_t pid) noexcept { pid_ = pid; }
    void wait() noexcept
    {
        if (pid_ <= 0) return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

class SpawnFileActions {
public:
    SpawnFileActions() : ok_(posix_spawn_file_actions_init(&actions_) == 0) {}
    ~SpawnFileActions()
    {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_;
};

class SpawnAttributes {
public:
    SpawnAttributes() : ok_(posix_spawnattr_init(&attributes_) == 0) {}
    ~SpawnAttributes()
    {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_;
};

// Starts "/bin/sh -c comando" in folder, with outputFd as its standard
// output and standard error; standard input stays the program's own.
// Returns the child's id, or -1 when it could not be started.
pid_t StartShell(const std::string& comando, const std::string& folder, int outputFd)
{
    SpawnFileActions actions;
    if (!actions.ok()) return -1;
    // dup2 clears close-on-exec on the copies, so only these two survive
    // the exec; the pipe's own ends are close-on-exec.
    if (posix_spawn_file_actions_adddup2(actions.get(), outputFd, STDOUT_FILENO) != 0
        || posix_spawn_file_actions_adddup2(actions.get(), outputFd, STDERR_FILENO) != 0
        || posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()) != 0)
        return -1;

    // The command starts with no signal blocked and a default SIGPIPE,
    // whatever the program's own thread has set up.
    SpawnAttributes attributes;
    if (!attributes.ok()) return -1;
    sigset_t none;
    sigset_t pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    if (posix_spawnattr_setsigmask(attributes.get(), &none) != 0
        || posix_spawnattr_setsigdefault(attributes.get(), &pipeSignal) != 0
        || posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return -1;

    char shell[] = "sh";
    char option[] = "-c";
    std::string command = comando; // argv wants writable strings
    char* argv[] = {shell, option, command.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", actions.get(), attributes.get(), argv, environ) != 0) return -1;
    return pid;
}

} // namespace

std::string GetDosOutPut(const std::string& comando, const std::string& workingFolder)
{
    // Declared before the pipe so that, should reading throw, the read end is
    // closed first: a command still writing then fails instead of blocking
    // the wait for ever.
    ChildProcess child;

    // Close-on-exec keeps the read end out of this and every other child.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    OwnedFd readEnd(ends[0]);
    OwnedFd writeEnd(ends[1]);

    const pid_t pid = StartShell(comando, workingFolder, writeEnd.Get());
    // From here only the command holds the write end, so the pipe reports
    // its end once the command and whatever it started have let go of it.
    writeEnd.Close();
    if (pid < 0) return {};
    child.adopt(pid);

    // Drain while the command runs: one that prints more than the pipe
    // holds would otherwise never end.
    std::string bytes;
    char buffer[kReadSize];
    for (;;) {
        const ssize_t count = ::read(readEnd.Get(), buffer, kReadSize);
        if (count > 0) bytes.append(buffer, static_cast<std::size_t>(count));
        else if (count < 0 && errno == EINTR) continue;
        else break; // the end, or a failed read: keep what came so far
    }
    readEnd.Close();
    child.wait();

    // Converted in one piece, so a character split between two reads holds.
    std::string text = LocaleBytesToUtf8(bytes);
    // A zero byte is no text and would cut the text short further on.
    std::erase(text, '\0');
    return text;
}

} // namespace quintaro
