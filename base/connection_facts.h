// What the checks of the way to an https server found, as plain facts: the
// exchange's probes find them, the authorizer's diagnosis gathers them, the
// verdict and the front ends read them as they are.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/tls_versions.h"

namespace base {

// The addresses a host name stands for, as the system's resolver gives them.
struct HostResolution {
    std::vector<std::string> addresses;  // numeric, each once, in the resolver's order
    std::string error;                   // the resolver's text when it found none
};

// The proxy an https exchange goes through, as libcurl takes it from the environment.
struct ProxyChoice {
    std::string proxy;          // as the variable gives it; empty: a direct connection
    std::string variable;       // the variable it came from; empty when none is set
    std::string excludedBy;     // no_proxy or NO_PROXY when it names the host (proxy is then empty)
    friend bool operator==(const ProxyChoice&, const ProxyChoice&) = default;
};

struct TcpProbe {
    bool connected = false;
    // From the first socket to the connection ready for the handshake: name
    // resolution not counted; through the proxy's tunnel when one is used.
    std::chrono::milliseconds time{0};
    std::string peer;   // the address connected to, "192.0.2.1:443" or "[2001:db8::1]:443"
    std::string error;  // libcurl's text when it failed
};

// How the check of the certificate's chain against the trust store, dates
// included, came out, as a client requiring it would make it.
enum class ChainCheck {
    Passed,
    Expired,          // a certificate of the chain has expired
    NotYetValid,      // a certificate of the chain is not valid yet
    NoTrustedIssuer,  // no authority of the store vouches for it (self-signed, unknown issuer)
    Failed,           // another failure: a bad signature, a weak key, a certificate not fit for a server...
};

struct CertificateFacts {
    std::string subject, issuer;  // of the server's own certificate, one-line RFC 2253 form
    std::optional<std::chrono::system_clock::time_point> notAfter;
    ChainCheck chain = ChainCheck::Failed;
    std::string chainText;     // OpenSSL's text for the check's result ("ok" when it passed)
    bool hostMatches = false;  // issued for the address's host name (or IP address)
};

// A diagnosis of the way to a service: the host's name, the proxy, the TCP
// connection, each TLS version offered alone, the server's certificate, its
// clock and its service description, checked in that order.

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
    bool namesService = false;  // status 2xx and a body naming the service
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

} // namespace base
