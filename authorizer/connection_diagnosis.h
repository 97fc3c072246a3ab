// Which part of the way to the authorizer fails: the host's name, the proxy,
// the TCP connection, each TLS version offered alone, the server's
// certificate, its clock and its service description, checked in that
// order. Nothing is posted and no credentials are sent.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authorizer/endpoints.h"  // kServiceName, the text a description names the service by
#include "base/tls_versions.h"
#include "net/abort_signal.h"
#include "net/connection_probe.h"
#include "net/host_resolution.h"
#include "net/proxy_environment.h"

namespace authorizer {

using soap::CertificateFacts;
using soap::ChainCheck;
using soap::HostResolution;
using soap::ProxyChoice;
using soap::TcpProbe;

// A clock this far from the server's is worth a word in the verdict.
inline constexpr std::chrono::seconds kNotableClockSkew{300};

struct DiagnosisOptions {
    bool homologation = true;  // the homologation host; the production host otherwise
    std::string address;      // another service address (https); empty: the built-in endpoint
    std::string caFile;       // the certificates (PEM) that vouch for it; empty: the system trust store
    std::shared_ptr<const soap::AbortSignal> abort;  // when raised, the diagnosis ends at the check in flight
    std::chrono::milliseconds connectTimeout = soap::kProbeConnectTimeout;
};

struct TlsAttempt {
    tls::Version version = tls::Version::TLS12;
    bool accepted = false;
    std::string cipher;  // when accepted
    std::string error;   // libcurl's text when refused
};

struct CertificateCheck {
    tls::Version seenWith = tls::Version::TLS12;  // the handshake it was taken from
    CertificateFacts facts;
    // Whole days to its expiry; once expired, minus the whole days since
    // (at least one).
    std::optional<long> daysLeft;

    // An authority of the trust store vouches for it, its dates aside.
    bool Trusted() const
    {
        return facts.chain == ChainCheck::Passed || facts.chain == ChainCheck::Expired ||
               facts.chain == ChainCheck::NotYetValid;
    }
    // What the exchange requires: the whole check passes and it names the host.
    bool Acceptable() const { return facts.chain == ChainCheck::Passed && facts.hostMatches; }
};

struct ClockComparison {
    std::string serverDate;                  // the Date header as the server sent it
    std::optional<std::chrono::seconds> skew;  // the server's clock minus this machine's; none when unreadable
};

struct ServiceDescription {
    bool answered = false;  // a response arrived
    int status = 0;
    bool namesService = false;  // status 2xx and a body naming kServiceName
    std::string error;          // libcurl's text when no response arrived
};

// Each part is empty until its check ran; one that could not run (the
// parts before it failed) stays empty.
struct Diagnosis {
    std::string address;  // the service's
    std::string caFile;   // the certificates that vouch for it, as given; empty: the system trust store
    std::string host;
    int port = 0;
    std::optional<HostResolution> resolution;
    std::optional<ProxyChoice> proxy;
    std::optional<TcpProbe> connection;
    std::vector<TlsAttempt> tls;  // in the order of tls::kSpokenVersions
    std::optional<CertificateCheck> certificate;
    std::optional<ClockComparison> clock;
    std::optional<ServiceDescription> description;
    bool interrupted = false;  // the abort signal ended it
};

enum class DiagnosisPart { Resolution, Proxy, Connection, Tls, Certificate, Clock, Description };

// Told each part as soon as its check ends (Tls once per version), with the
// diagnosis so far; the clock and the description come from one response,
// and both are there when either is told. It runs on the diagnosing thread.
using DiagnosisProgress = std::function<void(const Diagnosis& diagnosis, DiagnosisPart part)>;

// Throws, before anything is sent, when the address cannot be read or the
// CA file holds no certificate.
Diagnosis DiagnoseConnection(const DiagnosisOptions& options, const DiagnosisProgress& progress = {});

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

DiagnosisVerdict Judge(const Diagnosis& diagnosis);

// Whether an exchange with this https address goes through a proxy from the
// environment, by the rules libcurl follows; false for an address it cannot read.
bool ProxyInUseFor(const std::string& address);

} // namespace authorizer
