// The report a technician pastes into an e-mail or a support chat about one
// run, in plain text: the program and the machine, where the run went and as
// whom, each call with its duration and TLS version, and how it ended. It
// holds no password: none of the facts it is made of is one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/report/call_steps.h"
#include "core/report/failure_report.h"
#include "core/run/open_authorization.h"
#include "core/run/run_engine.h"

namespace quintaro {

// The program and the machine a run was made with.
struct MachineFacts {
    std::string program;  // "quintaro" or "quintaro-cli"
    std::string version;
    std::string system;     // uname's, with the distribution's name
    std::string libraries;  // libcurl's and OpenSSL's versions
};

// This program on this machine, now.
MachineFacts ThisMachine(const std::string& program);

struct SupportFacts {
    MachineFacts machine;
    std::string address;  // where the calls went
    Environment environment = Environment::Homologation;
    std::string cnpj;
    std::string login;
    std::string sellerCpf;
    std::vector<StepRecord> steps;
    // How the run ended: the success text, or, with failure, the fixed text.
    std::string message;
    std::optional<FailureReport> failure;  // none for an approved run
    std::string recordPath;                // empty when it could not be written
};

// Where the runs these services drive go: the address and the environment.
SupportFacts DestinationOf(const RunServices& services);

// The program's version, the system and the libraries the calls go through,
// one line each: what every report and record opens with.
std::string MachineLines(const MachineFacts& machine);

// The environment as a person reads it: "homologação", "produção",
// "autorizador local".
const char* EnvironmentTitle(Environment environment);

std::string SupportReport(const SupportFacts& facts);

// Keeps, besides each call, the fields the phases sent that are no
// password, for the report.
class SupportRecorder : public StepRecorder {
public:
    void PhaseFieldsRead(const Credentials& fields) override;

    // The facts kept, added to where the run went; the caller adds its end
    // and its record.
    SupportFacts Facts(SupportFacts destination);

private:
    std::string cnpj_;
    std::string login_;
    std::string sellerCpf_;
};

} // namespace quintaro
