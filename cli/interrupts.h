// SIGINT, SIGTERM and SIGHUP, taken as they come rather than ending the
// process at once: a wait that sees one can restore the terminal, or abort
// the run and let it end cleanly. Made first thing in main, before any
// thread starts, so that every thread leaves these signals to it.
#pragma once

#include <optional>
#include <stdexcept>

#include "base/termination_signals.h"

namespace quintaro::cli {

// A wait was ended by a signal.
class InterruptedError : public std::runtime_error {
public:
    explicit InterruptedError(int signal) : std::runtime_error("interrompido"), signal_(signal) {}
    int Signal() const { return signal_; }

private:
    int signal_;
};

class Interrupts {
public:
    // Made in the calling thread, it blocks the signals there (threads
    // started later inherit that) and receives them on a descriptor of its
    // own. Child processes start with them unblocked all the same.
    // Waits until fd is readable, or a signal comes: then its number.
    std::optional<int> WaitForReadable(int fd) const;

private:
    base::TerminationSignals signals_;
};

} // namespace quintaro::cli
