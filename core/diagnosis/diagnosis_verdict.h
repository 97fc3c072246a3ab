// What a diagnosis of the way to the service comes to: the first thing that
// stands in the way, and which of the window's TLS boxes the first phase
// should have ticked.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "base/connection_facts.h"
#include "base/tls_versions.h"

namespace quintaro {

// A clock this far from the server's is worth a word in the verdict.
inline constexpr std::chrono::seconds kNotableClockSkew{300};

// What stands in the way, the first one found in the order of the checks.
enum class DiagnosisProblem {
    None,
    Interrupted,          // the abort signal ended it: what was found may not be all
    Resolution,           // the name was not found (and no proxy resolves it)
    Connection,           // no TCP connection to the host or the proxy
    NoTlsVersion,         // no version accepted that the window can offer, with a box or with none
    CertificateUntrusted,
    CertificateExpired,
    CertificateNotYetValid,
    CertificateRefused,   // another failure of the check (OpenSSL's text says which)
    CertificateHost,      // issued for another host
};

// What the first phase should offer, as the window sets it.
enum class TlsAdvice {
    Untested,  // the versions were not all tried
    NoneWorks, // the server takes nothing the window can offer, with a box or with none
    TickOne,   // tick the box of DiagnosisVerdict::tick alone
    TickNone,  // untick every box: the library's defaults reach the server where no box does
};

struct DiagnosisVerdict {
    DiagnosisProblem problem = DiagnosisProblem::None;
    bool reachable = false;  // a TCP connection was opened (to the proxy when one is used)
    // The versions the server accepted, lowest first.
    std::vector<tls::Version> accepted;
    TlsAdvice advice = TlsAdvice::Untested;
    // For TickOne: the highest version the server accepted that the window
    // has a box for; the one box keeps the first phase on the soundest of them.
    tls::Version tick = tls::Version::TLS12;
    // Worth a word even when nothing stands in the way.
    bool describesService = false;
    std::optional<std::chrono::seconds> notableClockSkew;

    // The exchange would get through: a version the window can offer and a
    // certificate it accepts.
    bool Usable() const { return problem == DiagnosisProblem::None; }
};

DiagnosisVerdict Judge(const base::Diagnosis& diagnosis);

} // namespace quintaro
