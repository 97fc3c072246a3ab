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

#include "base/connection_facts.h"
#include "base/tls_versions.h"
#include "base/abort_signal.h"
#include "net/trust_store.h"

namespace net {

// A probe waits this long for name resolution, connection and handshake.
inline constexpr std::chrono::milliseconds kProbeConnectTimeout{10000};
// A GET, as a whole.
inline constexpr std::chrono::milliseconds kProbeTransferTimeout{20000};

struct ProbeSettings {
    std::optional<TrustStore> trust;  // for the certificate facts; none: the system store
    std::chrono::milliseconds connectTimeout = kProbeConnectTimeout;
    std::chrono::milliseconds transferTimeout = kProbeTransferTimeout;
    const base::AbortSignal* abort = nullptr;  // when raised, the probe ends at once with base::AbortError
};

// The host and port of an https address. Throws HttpClientError
// with libcurl's text when the address cannot be read.
struct ProbeTarget {
    std::string host;  // an IPv6 address without its brackets
    int port = 0;
};
ProbeTarget TargetOf(const std::string& url);

// Resolves and connects (through the proxy, when one is used) and stops
// before the TLS handshake would start.
base::TcpProbe ProbeTcp(const std::string& url, const ProbeSettings& settings);

struct TlsProbe {
    bool accepted = false;
    std::string version, cipher;  // what the handshake chose ("TLS 1.2", OpenSSL's cipher name)
    std::string error;            // libcurl's text when the handshake failed
    std::optional<base::CertificateFacts> certificate;  // when the handshake was completed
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

} // namespace net
