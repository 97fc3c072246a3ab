// Each call of a run as the engine reports it: its phase, how long it took
// and the TLS version its connection used, for the reports that list them.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/run/run_observer.h"

namespace quintaro {

// One call to the service.
struct StepRecord {
    Phase phase = Phase::PreAuthorization;
    std::chrono::milliseconds duration{0};  // to its reply, or to the failure that ended it
    // The TLS version the call's connection used; none when no handshake
    // was made.
    std::optional<std::string> tlsVersion;
};

// Keeps each call as the engine reports it.
class StepRecorder : public RunObserver {
public:
    void Failed(Phase, const std::exception_ptr&) override { CloseOpenStep(); }
    void FailureReported(const FailureReport& report) override { failure_ = report; }
    void CallStarted(Phase phase) override;
    void CallEnded(Phase phase, std::chrono::milliseconds duration) override;
    void CallExchanged(Phase phase, const base::ExchangeRecord& exchange) override;

    // The calls so far; one still open (an abort ended it) counts to now.
    std::vector<StepRecord> Steps();
    // The engine's report of a failed or refused run.
    const std::optional<FailureReport>& Failure() const { return failure_; }

private:
    void CloseOpenStep();

    std::vector<StepRecord> steps_;
    std::optional<FailureReport> failure_;
    std::chrono::steady_clock::time_point started_;
    bool open_ = false;
};

} // namespace quintaro
