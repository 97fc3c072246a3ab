// SIGINT, SIGTERM and SIGHUP end the program as its close box does, so that
// what it started for this session (the local stand-in, and the temporary
// folder of its certificates) is undone rather than left behind. Made before
// any thread starts: the threads started later inherit the signals blocked,
// and they come to the window's thread on a descriptor instead.
#pragma once

#include <functional>
#include <memory>

#include <QSocketNotifier>

#include "base/termination_signals.h"

namespace quintaro {

class CloseOnSignals {
public:
    // Throws std::system_error when the signals cannot be taken.
    CloseOnSignals() = default;

    // Once the application object exists: close runs on its thread at each
    // signal, while the notifier given back is kept (it must go before the
    // application object).
    std::unique_ptr<QSocketNotifier> OnSignal(std::function<void()> close) const;

private:
    base::TerminationSignals signals_;
};

} // namespace quintaro
