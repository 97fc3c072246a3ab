#include "cli/interrupts.h"

#include <poll.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <system_error>

namespace quintaro::cli {
namespace {

sigset_t Taken()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

} // namespace

Interrupts::Interrupts()
{
    const sigset_t taken = Taken();
    if (const int error = pthread_sigmask(SIG_BLOCK, &taken, &previous_); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    signals_ = OwnedFd(::signalfd(-1, &taken, SFD_CLOEXEC));
    if (!signals_.IsOpen()) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
}

Interrupts::~Interrupts() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::optional<int> Interrupts::WaitForReadable(int fd) const
{
    pollfd waits[] = {{fd, POLLIN, 0}, {signals_.Get(), POLLIN, 0}};
    while (true) {
        if (::poll(waits, std::size(waits), -1) < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (waits[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals_.Get(), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return static_cast<int>(info.ssi_signo);
            continue;
        }
        // Readable, at its end, or in error: whoever reads it finds out which.
        if (waits[0].revents != 0) return std::nullopt;
    }
}

} // namespace quintaro::cli
