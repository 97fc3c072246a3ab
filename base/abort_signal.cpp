/*
 * Keeps the raised state in an eventfd's counter: Raise adds to it and the waits only poll it, so
 * a raise stays visible to present and later waits.
 */
#include "base/abort_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace base {

AbortSignal::AbortSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (fd_ < 0) throw std::bad_alloc();
}

AbortSignal::~AbortSignal() { ::close(fd_); }

void AbortSignal::Raise() noexcept
{
    const std::uint64_t one = 1;
    // The counter only grows, so the descriptor stays readable; a full
    // counter (EAGAIN) is raised already.
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

bool AbortSignal::Raised() const noexcept
{
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

void AbortSignal::Sleep(std::chrono::milliseconds duration) const
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + duration;
    for (;;) {
        // Comes before the time check, so a signal already raised throws even when the duration is
        // zero.
        ThrowIfRaised();
        // Rounded up: 0.4 ms left polls for 1 ms, where rounding down would give 0 and return
        // early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return;
    }
}

void AbortSignal::ThrowIfRaised() const
{
    if (Raised()) throw AbortError();
}

} // namespace base
