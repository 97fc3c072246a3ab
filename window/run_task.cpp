#include "window/run_task.h"

namespace quintaro {

RunTask::RunTask(RunServices services, std::unique_ptr<RunObserver> observer, RunChoices choices,
                 std::function<void(const RunOutcome&)> onEnded)
    : observer_(std::move(observer)), engine_(std::move(services), *observer_)
{
    worker_ = std::thread([this, choices = std::move(choices), onEnded = std::move(onEnded)] {
        const RunOutcome outcome = engine_.Run(choices);
        onEnded(outcome);
    });
}

RunTask::~RunTask()
{
    engine_.Abort();
    worker_.join();
}

} // namespace quintaro
