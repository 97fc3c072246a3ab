#include "window/close_on_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quintaro {
namespace {

sigset_t Taken()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    return set;
}

} // namespace

CloseOnSignals::CloseOnSignals()
{
    const sigset_t taken = Taken();
    if (const int error = pthread_sigmask(SIG_BLOCK, &taken, &previous_); error != 0)
        throw std::system_error(error, std::generic_category(), "pthread_sigmask");
    signals_ = OwnedFd(::signalfd(-1, &taken, SFD_CLOEXEC | SFD_NONBLOCK));
    if (!signals_.IsOpen()) {
        const int error = errno;
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
}

CloseOnSignals::~CloseOnSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

std::unique_ptr<QSocketNotifier> CloseOnSignals::OnSignal(std::function<void()> close) const
{
    auto notifier = std::make_unique<QSocketNotifier>(signals_.Get(), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                     [fd = signals_.Get(), close = std::move(close)] {
                         signalfd_siginfo info{};
                         while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                         }
                         close();
                     });
    return notifier;
}

} // namespace quintaro
