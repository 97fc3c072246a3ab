#include "window/run_task.h"

namespace quintaro {
namespace {

ObserverFanOut FanOut(const RunObservers& observers)
{
    std::vector<RunObserver*> each;
    for (const auto& observer : observers) each.push_back(observer.get());
    return ObserverFanOut(std::move(each));
}

} // namespace

RunTask::RunTask(RunServices services, RunObservers observers, RunChoices choices,
                 std::function<void(const RunOutcome&)> onEnded)
    : RunTask(std::move(services), std::move(observers),
              [choices = std::move(choices)](RunEngine& engine) { return engine.Run(choices); }, std::move(onEnded))
{
}

RunTask::RunTask(RunServices services, RunObservers observers, OpenAuthorization reversal,
                 std::function<void(const RunOutcome&)> onEnded)
    : RunTask(std::move(services), std::move(observers),
              [reversal = std::move(reversal)](RunEngine& engine) { return engine.Reverse(reversal); },
              std::move(onEnded))
{
}

RunTask::RunTask(RunServices services, RunObservers observers, std::function<RunOutcome(RunEngine&)> work,
                 std::function<void(const RunOutcome&)> onEnded)
    : observers_(std::move(observers)), engine_(std::move(services), FanOut(observers_))
{
    worker_ = std::thread([this, work = std::move(work), onEnded = std::move(onEnded)] {
        const RunOutcome outcome = work(engine_);
        onEnded(outcome);
    });
}

RunTask::~RunTask()
{
    engine_.Abort();
    worker_.join();
}

} // namespace quintaro
