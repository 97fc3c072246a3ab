/*
 * Both public constructors wrap their job as a function of the engine and delegate to the private
 * one, which starts the worker.
 */
#include "window/run_task.h"

namespace quintaro {

RunTask::RunTask(RunServices services, std::unique_ptr<RunObserver> observer, RunChoices choices,
                 std::function<void(const RunOutcome&)> onEnded)
    : RunTask(std::move(services), std::move(observer),
              [choices = std::move(choices)](RunEngine& engine) { return engine.Run(choices); }, std::move(onEnded))
{
}

RunTask::RunTask(RunServices services, std::unique_ptr<RunObserver> observer, OpenAuthorization reversal,
                 std::function<void(const RunOutcome&)> onEnded)
    : RunTask(std::move(services), std::move(observer),
              [reversal = std::move(reversal)](RunEngine& engine) { return engine.Reverse(reversal); },
              std::move(onEnded))
{
}

// observer_ is declared before engine_, so it exists when the engine takes the reference and is
// destroyed after it.
RunTask::RunTask(RunServices services, std::unique_ptr<RunObserver> observer,
                 std::function<RunOutcome(RunEngine&)> work, std::function<void(const RunOutcome&)> onEnded)
    : observer_(std::move(observer)), engine_(std::move(services), *observer_)
{
    worker_ = std::thread([this, work = std::move(work), onEnded = std::move(onEnded)] {
        const RunOutcome outcome = work(engine_);
        // Still on the worker: destroying the task from here would make the thread join itself.
        onEnded(outcome);
    });
}

RunTask::~RunTask()
{
    // Abort comes first, or join would wait out the whole run.
    engine_.Abort();
    worker_.join();
}

} // namespace quintaro
