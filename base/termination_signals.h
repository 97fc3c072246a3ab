// SIGINT, SIGTERM and SIGHUP taken off their default action and delivered
// on a descriptor, for a program that must undo what it started before it
// ends. Made before any thread starts: threads started later inherit the
// signals blocked. The mask before is restored when it goes.
#pragma once

#include <signal.h>

#include <optional>

#include "base/owned_fd.h"

namespace base {

class TerminationSignals {
public:
    // Throws std::system_error when the signals cannot be taken.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable while a signal waits (non-blocking).
    int Descriptor() const { return signals_.Get(); }
    // The number of the next signal waiting; none when none is.
    std::optional<int> Take() const;

private:
    quintaro::OwnedFd signals_;
    sigset_t previous_{};
};

} // namespace base
