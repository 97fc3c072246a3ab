// One run of the engine on a worker thread of its own: a whole test, or
// phase 4 alone. Dropping the task aborts the run and waits for the thread,
// which the abort ends at once.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "core/run/run_engine.h"

namespace quintaro {

class RunTask {
public:
    // onEnded runs last on the worker, with the run's outcome.
    RunTask(RunServices services, std::unique_ptr<RunObserver> observer, RunChoices choices,
            std::function<void(const RunOutcome&)> onEnded);
    // Phase 4 alone, for the authorization a stopped run left open.
    RunTask(RunServices services, std::unique_ptr<RunObserver> observer, OpenAuthorization reversal,
            std::function<void(const RunOutcome&)> onEnded);
    ~RunTask();
    RunTask(const RunTask&) = delete;
    RunTask& operator=(const RunTask&) = delete;

    void Abort() noexcept { engine_.Abort(); }

private:
    RunTask(RunServices services, std::unique_ptr<RunObserver> observer,
            std::function<RunOutcome(RunEngine&)> work, std::function<void(const RunOutcome&)> onEnded);

    std::unique_ptr<RunObserver> observer_;
    RunEngine engine_;
    std::thread worker_;
};

} // namespace quintaro
