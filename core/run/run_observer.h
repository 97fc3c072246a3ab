// Who is told of a run's steps: an observer overrides the events it cares
// for (each does nothing by default), and the run tells each of its
// observers in the order given.
#pragma once

#include <chrono>
#include <exception>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "core/report/failure_report.h"
#include "core/run/phases.h"
#include "core/run/station_tool.h"
#include "base/exchange_record.h"

namespace quintaro {

// Told of every step, on the run's thread, in order.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void StatusChanged(const std::string& text) { (void)text; }
    // One second of the countdown between two phases, and its status text.
    virtual void CountdownStep(int secondsLeft, const std::string& text) { (void)secondsLeft, (void)text; }
    // The service refused the phase: its own message, before the status text.
    virtual void Refused(Phase phase, const std::string& message) { (void)phase, (void)message; }
    virtual void Succeeded(const std::string& message) { (void)message; }
    // Phase 1 was approved: the sale it opened, which phase 4 reverses.
    virtual void Granted(const OpenAuthorization& open) { (void)open; }
    // Anything else that ended the run: the error as raised.
    virtual void Failed(Phase phase, const std::exception_ptr& error) { (void)phase, (void)error; }
    // Once per run that did not end approved: just before Failed or
    // Refused, or last for an aborted run. What it was, what it means, where
    // the run's record is, and the authorization left open.
    virtual void FailureReported(const FailureReport& report) { (void)report; }
    virtual void CallStarted(Phase phase) { (void)phase; }
    // The station tool answered, before the pre-authorization is sent.
    virtual void StationToolRan(const StationDna& station) { (void)station; }
    // The fields a phase is about to send (its passwords among them).
    virtual void PhaseFieldsRead(const Credentials& fields) { (void)fields; }
    // What went over the wire for a phase's call, sent or failed.
    virtual void CallExchanged(Phase phase, const base::ExchangeRecord& exchange)
    {
        (void)phase, (void)exchange;
    }
    virtual void CallEnded(Phase phase, std::chrono::milliseconds duration) { (void)phase, (void)duration; }
};

// The observers of one run, each told of every event in the order given.
class ObserverFanOut {
public:
    // One observer alone.
    ObserverFanOut(RunObserver& observer) : observers_{&observer} {}
    ObserverFanOut(std::initializer_list<RunObserver*> observers) : observers_(observers) {}
    explicit ObserverFanOut(std::vector<RunObserver*> observers) : observers_(std::move(observers)) {}

    // Tells each observer: Tell(&RunObserver::StatusChanged, text).
    template <class... Params, class... Args>
    void Tell(void (RunObserver::*event)(Params...), const Args&... args) const
    {
        for (RunObserver* observer : observers_) (observer->*event)(args...);
    }

private:
    std::vector<RunObserver*> observers_;
};

} // namespace quintaro
