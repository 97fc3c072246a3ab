// The stand-in a trial run starts in its own process (--autorizador-local):
// on a free port of 127.0.0.1, accepting the trial pharmacy's accounts, its
// CA made in a folder of its own that goes with it, so that a trial leaves
// nothing behind in the user's folders.
#pragma once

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

private:
    std::filesystem::path folder_;
    std::unique_ptr<StandIn> standIn_;  // last: it goes before its folder
};

} // namespace standin
