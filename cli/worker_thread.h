// A command's work on a thread of its own, which says on a descriptor when
// it is done, so that the command's thread can wait for it and for a signal
// at once. Going while the work still runs, it stops the work and waits for
// it.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "base/owned_fd.h"
#include "cli/exit_codes.h"
#include "cli/interrupts.h"

namespace quintaro::cli {

template <class Result>
class WorkerThread {
public:
    // stop must make the work end soon, from any thread.
    WorkerThread(std::function<Result()> work, std::function<void()> stop)
        : stop_(std::move(stop)), done_(::eventfd(0, EFD_CLOEXEC))
    {
        if (!done_.IsOpen()) throw std::system_error(errno, std::generic_category(), "eventfd");
        worker_ = std::thread([this, work = std::move(work)] {
            try {
                result_.emplace(work());
            } catch (...) {
                failure_ = std::current_exception();
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(done_.Get(), &one, sizeof one);
        });
    }
    ~WorkerThread()
    {
        if (!worker_.joinable()) return;
        stop_();
        worker_.join();
    }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Waits until the work is done. The first signal stops it; a second
    // one, while the stop is still winding down (a wait that takes no stop,
    // such as the station tool or name resolution), ends the process at once
    // with that signal's status. Gives the first signal, 0 when none came.
    int WaitHandlingSignals(const Interrupts& interrupts)
    {
        int signal = 0;
        while (const std::optional<int> received = interrupts.WaitForReadable(done_.Get())) {
            if (signal != 0) std::_Exit(kExitSignalBase + *received);
            signal = *received;
            stop_();
        }
        return signal;
    }

    // The work's result, or what it threw.
    Result Join()
    {
        worker_.join();
        if (failure_) std::rethrow_exception(failure_);
        return std::move(*result_);
    }

private:
    std::function<void()> stop_;
    OwnedFd done_;
    std::optional<Result> result_;
    std::exception_ptr failure_;
    std::thread worker_;  // last: it starts once everything it uses is there
};

} // namespace quintaro::cli
