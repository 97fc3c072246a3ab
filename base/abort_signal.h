// A request to stop, raised from any thread and seen by whatever waits: a
// transfer in flight, a child process, a pause between steps. It is an
// eventfd, so a waiter polls it beside its own descriptors and wakes at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "base/error.h"

namespace base {

// Thrown by a wait that ended because its abort signal was raised. It is no
// failure of the service: nothing reports it to the operator.
class AbortError : public base::Error {
public:
    AbortError() : base::Error("Aborted") {}
};

class AbortSignal {
public:
    AbortSignal();
    ~AbortSignal();
    AbortSignal(const AbortSignal&) = delete;
    AbortSignal& operator=(const AbortSignal&) = delete;

    static std::shared_ptr<AbortSignal> Create() { return std::make_shared<AbortSignal>(); }

    // Safe from any thread, any number of times.
    void Raise() noexcept;
    bool Raised() const noexcept;
    // Readable once the signal is raised, and from then on; poll it, never read it.
    int Fd() const noexcept { return fd_; }

    // Waits for the time given; throws AbortError as soon as the signal is raised.
    void Sleep(std::chrono::milliseconds duration) const;
    void ThrowIfRaised() const;

private:
    int fd_ = -1;
};

} // namespace base
