#include "core/report/call_steps.h"

namespace quintaro {

void StepRecorder::CallStarted(Phase phase)
{
    CloseOpenStep();
    StepRecord step;
    step.phase = phase;
    steps_.push_back(step);
    started_ = std::chrono::steady_clock::now();
    open_ = true;
}

void StepRecorder::CallEnded(Phase, std::chrono::milliseconds duration)
{
    if (!open_) return;
    steps_.back().duration = duration;
    open_ = false;
}

void StepRecorder::CallExchanged(Phase phase, const base::ExchangeRecord& exchange)
{
    // The exchange comes while its call is still open.
    if (open_ && steps_.back().phase == phase && !exchange.tlsVersion.empty())
        steps_.back().tlsVersion = exchange.tlsVersion;
}

void StepRecorder::CloseOpenStep()
{
    if (!open_) return;
    steps_.back().duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started_);
    open_ = false;
}

std::vector<StepRecord> StepRecorder::Steps()
{
    CloseOpenStep();
    return steps_;
}

} // namespace quintaro
