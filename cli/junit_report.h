// The reports CI dashboards read (GitLab, Jenkins, GitHub's test reporters):
// JUnit XML, of a run and of the calls a stand-in served.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/run_report.h"
#include "standin/call_handler.h"

namespace quintaro::cli {

// Where a run went, which its report does not hold.
struct RunSetting {
    bool production = false;
    std::string address;  // the service's address the run called
};

// One suite: a test case per phase (its name, its operation as the class,
// its calls' time); the phase that ended a refused run a failure, one that
// ended in an error or a signal an error, each with the failure's class,
// the service's message and the explanation; the phases not reached
// skipped. Properties: the environment, the address and the authorization;
// the record's path in the suite's output.
std::string JUnitOfRun(const RunReport& report, const RunSetting& setting);

// One call a stand-in served, as its report keeps it.
struct ReportedCall {
    std::chrono::system_clock::time_point received;
    std::chrono::milliseconds duration{0};
    standin::CallSummary summary;  // without the recorded request
};

// One suite: a test case per call, in the order they ended; a call a
// contract rule refused or that was answered with a fault a failure naming
// the rule's code (or "fault") and its message.
std::string JUnitOfStandIn(const std::vector<ReportedCall>& calls);

} // namespace quintaro::cli
