// How far a connection to an https address gets, for a diagnosis of a
// service that cannot be reached: the TCP connection alone, a TLS handshake
// offering one version alone, and a GET. Each probe is a fresh libcurl
// handle of its own, honours the proxy settings of the environment as the
// exchange does and sends no credentials. The server's certificate is looked
// at rather than required: what it says, and whether the trust store and the
// host name would accept it, are reported for the caller to judge.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/tls_versions.h"
#include "net/abort_signal.h"
#include "net/trust_store.h"

namespace soap {

// A probe waits this long for name resolution, connection and handshake.
inline constexpr std::chrono::milliseconds kProbeConnectTimeout{10000};
// A GET, as a whole.
inline constexpr std::chrono::milliseconds kProbeTransferTimeout{20000};

struct ProbeSettings {
    std::optional<TrustStore> trust;  // for the certificate facts; none: the system store
    std::chrono::milliseconds connectTimeout = kProbeConnectTimeout;
    std::chrono::milliseconds transferTimeout = kProbeTransferTimeout;
    const AbortSignal* abort = nullptr;  // when raised, the probe ends at once with AbortError
};

// The host and port of an https address. Throws HttpClientError
// with libcurl's text when the address cannot be read.
struct ProbeTarget {
    std::string host;  // an IPv6 address without its brackets
    int port = 0;
};
ProbeTarget TargetOf(const std::string& url);

struct TcpProbe {
    bool connected = false;
    // From the first socket to the connection ready for the handshake: name
    // resolution not counted; through the proxy's tunnel when one is used.
    std::chrono::milliseconds time{0};
    std::string peer;   // the address connected to, "192.0.2.1:443" or "[2001:db8::1]:443"
    std::string error;  // libcurl's text when it failed
};

// Resolves and connects (through the proxy, when one is used) and stops
// before the TLS handshake would start.
TcpProbe ProbeTcp(const std::string& url, const ProbeSettings& settings);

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

struct TlsProbe {
    bool accepted = false;
    std::string version, cipher;  // what the handshake chose ("TLS 1.2", OpenSSL's cipher name)
    std::string error;            // libcurl's text when the handshake failed
    std::optional<CertificateFacts> certificate;  // when the handshake was completed
};

// A handshake offering that version alone, at the transport's security
// level for it.
TlsProbe ProbeTls(const std::string& url, tls::Version version, const ProbeSettings& settings);

struct HttpProbe {
    bool answered = false;  // a complete response arrived
    int status = 0;
    std::string body;  // the first kMaxProbeBodyBytes of it
    std::optional<std::string> date;  // its Date header
    std::optional<std::chrono::system_clock::time_point> serverTime;  // that header read; none when unreadable
    std::chrono::system_clock::time_point dateReceivedAt{};  // this machine's time when that header arrived
    std::string error;  // libcurl's text when no response arrived
};
inline constexpr std::size_t kMaxProbeBodyBytes = 1024 * 1024;

// A GET over a handshake offering that version alone, following https
// redirections as the exchange does; the final response is reported.
HttpProbe ProbeGet(const std::string& url, tls::Version version, const ProbeSettings& settings);

} // namespace soap
