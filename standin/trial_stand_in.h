// The stand-in a trial run starts (--autorizador-local), on threads of the
// run's own process: on a free port of 127.0.0.1, accepting the trial pharmacy's accounts, its
// CA made in a folder of its own that goes with it, so that a trial leaves
// nothing behind in the user's folders.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "standin/stand_in.h"

namespace standin {

class TrialStandIn {
public:
    // scenario: the --cenario file; empty: none. Throws std::runtime_error
    // (a message for people) when the folder or the stand-in cannot be made.
    explicit TrialStandIn(const std::filesystem::path& scenario = {});
    // Stops the stand-in after the call in flight, then removes its folder.
    ~TrialStandIn();
    TrialStandIn(const TrialStandIn&) = delete;
    TrialStandIn& operator=(const TrialStandIn&) = delete;

    std::string Url() const { return standIn_->Url(); }
    std::filesystem::path CaFile() const { return standIn_->CaFile(); }
    // The scenario's line that answered the last call decided, when it
    // answered in the contract's place (a refusal, a fault, a delay, a
    // closed connection...); 0 when the contract's rules did, or no call came.
    int ScenarioLineOfLastCall() const { return scenarioLine_.load(); }

private:
    std::atomic<int> scenarioLine_{0};
    std::filesystem::path folder_;
    std::unique_ptr<StandIn> standIn_;  // last: it goes before its folder
};

} // namespace standin
