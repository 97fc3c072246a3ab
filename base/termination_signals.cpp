/*
 * Blocks the signals in the calling thread and reads them from a signalfd over the same set.
 */
#include "base/termination_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace base {
namespace {

sigset_t Taken()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    const sigset_t taken = Taken();
    // Blocked before the descriptor exists: a signal arriving in between stays pending and can
    // still be read.
    if (const int error = pthread_sigmask(SIG_BLOCK, &taken, &previous_); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    signals_ = quintaro::OwnedFd(::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_.IsOpen()) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
}

// The mask belongs to a thread, so this must run on the one that constructed the object.
TerminationSignals::~TerminationSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::optional<int> TerminationSignals::Take() const
{
    signalfd_siginfo info{};
    // With nothing waiting, read fails at once with EAGAIN, which gives none.
    if (::read(signals_.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
    return static_cast<int>(info.ssi_signo);
}

} // namespace base
