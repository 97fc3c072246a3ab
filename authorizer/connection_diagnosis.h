// Which part of the way to the authorizer fails: the host's name, the proxy,
// the TCP connection, each TLS version offered alone, the server's
// certificate, its clock and its service description, checked in that
// order. Nothing is posted and no credentials are sent. What is found is
// plain facts (base/connection_facts.h); judging them is the caller's.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "base/abort_signal.h"
#include "base/connection_facts.h"
#include "net/connection_probe.h"

namespace authorizer {

struct DiagnosisOptions {
    bool homologation = true;  // the homologation host; the production host otherwise
    std::string address;      // another service address (https); empty: the built-in endpoint
    std::string caFile;       // the certificates (PEM) that vouch for it; empty: the system trust store
    std::shared_ptr<const base::AbortSignal> abort;  // when raised, the diagnosis ends at the check in flight
    std::chrono::milliseconds connectTimeout = net::kProbeConnectTimeout;
};

// Throws, before anything is sent, when the address cannot be read or the
// CA file holds no certificate.
base::Diagnosis DiagnoseConnection(const DiagnosisOptions& options, const base::DiagnosisProgress& progress = {});

} // namespace authorizer
