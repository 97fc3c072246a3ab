// Hands each report of the run to several observers, in the order given.
#pragma once

#include <initializer_list>
#include <vector>

#include "core/run/run_engine.h"

namespace quintaro {

// Forwards by plain calls on the caller's thread, one observer after another, so a slow observer
// delays the rest and an exception from one keeps the report from those after it. Arguments are
// passed on unchanged. A callback added to RunObserver needs an override here too, or the
// observers in the list will not receive it.
class ObserverFanOut : public RunObserver {
public:
    ObserverFanOut(std::initializer_list<RunObserver*> observers) : observers_(observers) {}

    void StatusChanged(const std::string& text) override
    {
        for (RunObserver* o : observers_) o->StatusChanged(text);
    }
    void CountdownStep(int secondsLeft) override
    {
        for (RunObserver* o : observers_) o->CountdownStep(secondsLeft);
    }
    void Refused(Phase phase, const std::string& message) override
    {
        for (RunObserver* o : observers_) o->Refused(phase, message);
    }
    void Succeeded(const std::string& message) override
    {
        for (RunObserver* o : observers_) o->Succeeded(message);
    }
    void Failed(Phase phase, const std::exception_ptr& error) override
    {
        for (RunObserver* o : observers_) o->Failed(phase, error);
    }
    void FailureReported(const FailureReport& report) override
    {
        for (RunObserver* o : observers_) o->FailureReported(report);
    }
    void CallStarted(Phase phase) override
    {
        for (RunObserver* o : observers_) o->CallStarted(phase);
    }
    void CallEnded(Phase phase, std::chrono::milliseconds duration) override
    {
        for (RunObserver* o : observers_) o->CallEnded(phase, duration);
    }
    void StationToolRan(const StationDna& station) override
    {
        for (RunObserver* o : observers_) o->StationToolRan(station);
    }
    void PhaseFieldsRead(const Credentials& fields) override
    {
        for (RunObserver* o : observers_) o->PhaseFieldsRead(fields);
    }
    void CallExchanged(Phase phase, const authorizer::ExchangeRecord& exchange) override
    {
        for (RunObserver* o : observers_) o->CallExchanged(phase, exchange);
    }

private:
    // Not owned and not checked for null: each observer must outlive this object. The list is set
    // by the constructor and not changed afterwards.
    std::vector<RunObserver*> observers_;
};

} // namespace quintaro
