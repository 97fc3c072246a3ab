// The diagnosis of the way to the service, as a front end asks for it: which
// service, the checks run by the authorizer, and what they found as plain
// facts (base/connection_facts.h), for Judge (diagnosis_verdict.h) to weigh.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/abort_signal.h"
#include "base/connection_facts.h"

namespace quintaro {

struct DiagnosisRequest {
    bool production = false;  // the production host instead of homologation
    std::string endpoint;     // another service address (https); empty: the built-in one
    std::string caFile;       // the certificates (PEM) that vouch for it; empty: the system trust store
    std::shared_ptr<const base::AbortSignal> abort;  // when raised, the diagnosis ends at the check in flight
};

// The address the diagnosis checks.
std::string DiagnosisAddress(const DiagnosisRequest& request);

// The name a service description must give for the diagnosis to find it
// the service's (base::ServiceDescription::namesService).
std::string_view DescribedServiceName();

// Throws, before anything is sent, when the address cannot be read or the
// CA file holds no certificate.
base::Diagnosis DiagnoseService(const DiagnosisRequest& request, const base::DiagnosisProgress& progress = {});

} // namespace quintaro
