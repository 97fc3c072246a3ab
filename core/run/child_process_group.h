// A program started as the leader of a process group of its own, so that it
// and whatever it starts can be ended together, and that is always reaped.
#pragma once

#include "base/owned_fd.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quintaro {

// How the wait for the leader went: its wait status, or why there is none.
struct ChildEnding {
    int waitStatus = 0;
    int waitError = 0; // the errno of a failed wait; waitStatus means nothing then
};

// The leader is reaped only by End(), so until then its id still names the
// group and killing the group cannot reach anyone else's processes. That
// holds only while the program does not ignore SIGCHLD.
class ChildProcessGroup {
public:
    // Starts arguments[0], a path (no search), with arguments, in
    // workingFolder, with outputFd as its standard output and errorFd as its
    // standard error; standard input is the program's own, and so is the
    // environment unless one ("NAME=value" each) is given. Throws
    // std::system_error when it cannot be started.
    ChildProcessGroup(const std::vector<std::string>& arguments, const std::string& workingFolder, int outputFd,
                      int errorFd, const std::vector<std::string>* environment = nullptr);
    ~ChildProcessGroup() { End(); }
    ChildProcessGroup(const ChildProcessGroup&) = delete;
    ChildProcessGroup& operator=(const ChildProcessGroup&) = delete;

    // Readable once the leader has ended, for poll; -1 where the system
    // offers no such descriptor (ask HasEnded() now and then instead).
    int EndFd() const { return endFd_.Get(); }
    // Whether the leader has ended (or can no longer be waited for).
    bool HasEnded() const;
    // Kills whatever is left in the group, the leader included, and reaps
    // the leader. The first call does it; later ones return the same.
    ChildEnding End() noexcept;

private:
    pid_t pid_ = -1;
    OwnedFd endFd_;
    std::optional<ChildEnding> ending_;
};

} // namespace quintaro
