/*
 * Gathers what is known of a run and lays it out as Portuguese text for support. DestinationOf
 * starts the facts with the address and environment, SupportRecorder::Facts adds what the recorder
 * kept during the run, and SupportReport turns the result into lines. The machine, the closing
 * message and the record's path are left to the caller, so Facts gives the full picture only once
 * the run is over.
 */
#include "core/report/support_report.h"

#include <sys/utsname.h>

#include <fstream>

#include "core/run/service_address.h"
#include "authorizer/client_versions.h"

namespace quintaro {
namespace {

// The distribution's own name for itself, from os-release(5).
std::string DistributionName()
{
    // The second path is tried when the first cannot be opened or has no PRETTY_NAME line. With
    // neither, the name is empty and SystemLine leaves out the parentheses.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            if (!line.starts_with("PRETTY_NAME=")) continue;
            std::string name = line.substr(12);
            // Cuts one pair of quotes: a quoted "Debian" has 8 characters and keeps the 6 from
            // index 1. The size check keeps size() - 2 from wrapping on a lone quote.
            if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
            return name;
        }
    }
    return {};
}

std::string SystemLine()
{
    utsname system{};
    std::string text = uname(&system) == 0 ? std::string(system.sysname) + " " + system.release + " " + system.machine
                                           : std::string("desconhecido");
    const std::string distribution = DistributionName();
    return distribution.empty() ? text : text + " (" + distribution + ")";
}

std::string StepLine(const StepRecord& step)
{
    return "  " + PhasePosition(step.phase) + ", " + PhaseTitle(step.phase) + " (" + OperationName(step.phase) +
           "): " + std::to_string(step.duration.count()) + " ms, " + step.tlsVersion.value_or("sem TLS") + "\n";
}

} // namespace

SupportFacts DestinationOf(const RunServices& services)
{
    SupportFacts facts;
    facts.address = RunAddress(services.serviceOptions.address, !services.serviceOptions.homologation);
    facts.environment = services.environment;
    return facts;
}

MachineFacts ThisMachine(const std::string& program)
{
    return {program, QUINTARO_VERSION, SystemLine(), authorizer::ClientLibraryVersions()};
}

std::string MachineLines(const MachineFacts& machine)
{
    return "Programa: " + machine.program + " " + machine.version + "\n" + "Sistema: " + machine.system + "\n" +
           "Bibliotecas: " + machine.libraries + "\n";
}

const char* EnvironmentTitle(Environment environment)
{
    // With no default, a compiler can warn about an enumerator not handled here; any other value
    // falls through to homologation.
    switch (environment) {
    case Environment::Production: return "produção";
    case Environment::Local: return "autorizador local";
    case Environment::Homologation: break;
    }
    return "homologação";
}

std::string SupportReport(const SupportFacts& facts)
{
    // These labels are spelled out here, though run_transcript.h has constants with some of the
    // same texts, so a change there does not reach this report.
    std::string text = "Relatório do teste do Quintaro\n" + MachineLines(facts.machine) +
                       "Endereço: " + facts.address + "\n" + "Ambiente: " + EnvironmentTitle(facts.environment) + "\n" +
                       "CNPJ: " + facts.cnpj + "\n" + "Login: " + facts.login + "\n" +
                       "CPF do vendedor: " + facts.sellerCpf + "\n" + "Chamadas:\n";
    if (facts.steps.empty()) text += "  nenhuma\n";
    for (const StepRecord& step : facts.steps) text += StepLine(step);
    // A failure decides what message means: beside a headline it is the "Mensagem" line, without
    // one it is the result itself.
    if (const auto& failure = facts.failure) {
        text += "Resultado: " + failure->headline + "\n" + "Mensagem: " + facts.message + "\n" +
                "Tipo de falha: " + failure->id + "\n";
        if (Explains(*failure)) text += "Explicação: " + failure->explanation + "\n";
        if (!failure->serviceReason.empty()) text += kServiceReasonLabel + failure->serviceReason + "\n";
        if (failure->unreversed) text += failure->unreversedExplanation + "\n";
    } else {
        text += "Resultado: " + facts.message + "\n";
    }
    return text + (facts.recordPath.empty() ? std::string("O registro do teste não pôde ser gravado.\n")
                                            : "Registro do teste: " + facts.recordPath + "\n");
}

void SupportRecorder::PhaseFieldsRead(const Credentials& fields)
{
    // Each phase overwrites the one before, so the report shows the fields read last.
    cnpj_ = fields.cnpj;
    login_ = fields.pharmacyLogin;
    sellerCpf_ = fields.sellerCpf;
}

SupportFacts SupportRecorder::Facts(SupportFacts facts)
{
    facts.cnpj = cnpj_;
    facts.login = login_;
    facts.sellerCpf = sellerCpf_;
    facts.steps = Steps();
    facts.failure = Failure();
    return facts;
}

} // namespace quintaro
