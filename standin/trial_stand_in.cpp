#include "standin/trial_stand_in.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace standin {
namespace {

std::filesystem::path MadeFolder()
{
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "quintaro-autorizador-XXXXXX").string();
    // mkdtemp makes it readable by this user alone.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("não foi possível criar a pasta temporária do autorizador local em " + base.string() +
                                 ": " + std::strerror(errno));
    return pattern;
}

StandInOptions TrialOptions(const std::filesystem::path& folder, const std::filesystem::path& scenario)
{
    StandInOptions options;
    options.address = "127.0.0.1";
    options.port = 0;
    options.certificateFolder = folder;
    options.accounts = Trial().accounts;
    if (!scenario.empty()) options.scenario = scenario;
    // One run's calls, one at a time.
    options.threads = 1;
    // Its one client is the run that started it, done with it when it goes:
    // a call still held up by a scenario is one that run abandoned.
    options.drainTimeLimit = std::chrono::seconds(0);
    return options;
}

} // namespace

TrialStandIn::TrialStandIn(const std::filesystem::path& scenario) : folder_(MadeFolder())
{
    try {
        StandInOptions options = TrialOptions(folder_, scenario);
        // A rule of the contract that refused answered, whatever delay a
        // line added.
        options.onDecided = [this](const CallSummary& summary) {
            scenarioLine_.store(summary.refusedBy.empty() ? summary.scenarioLine : 0);
        };
        standIn_ = std::make_unique<StandIn>(std::move(options));
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        throw;
    }
}

TrialStandIn::~TrialStandIn()
{
    standIn_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

} // namespace standin
