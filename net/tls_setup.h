// The TLS side of one exchange: which protocol versions the secure-protocol
// set allows, the trust store, the check of the version the server chose,
// and what the exchange's record is told of the session.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <optional>
#include <string>

#include "base/exchange_record.h"
#include "net/http_exchange.h"
#include "base/transport_facts.h"
#include "net/trust_store.h"

namespace net {

// "TLS 1.2" for TLS1_2_VERSION and so on.
std::string TlsVersionName(int version);

// One TLS version alone, with OpenSSL's number (TLS1_VERSION ... TLS1_3_VERSION).
struct OnlyTlsVersion {
    int version;
};

class TlsSetup {
public:
    // Throws the sending error when the set holds only versions this
    // OpenSSL cannot speak (SSL 2.0, SSL 3.0): nothing could be offered.
    // Without a store, the context keeps the one libcurl fills from the CA
    // file it was given. A record, when given, is told the session's
    // version and cipher and the server's certificate as soon as it arrives.
    TlsSetup(tls::VersionSet protocols, std::optional<TrustStore> trust, base::ExchangeRecord* record = nullptr);
    // Offers that version and no other, as a set of it alone would: a probe
    // of whether a server accepts it.
    TlsSetup(OnlyTlsVersion only, std::optional<TrustStore> trust, base::ExchangeRecord* record = nullptr);
    TlsSetup(const TlsSetup&) = delete;
    TlsSetup& operator=(const TlsSetup&) = delete;

    // For CURLOPT_SSL_CTX_FUNCTION, with this object as CURLOPT_SSL_CTX_DATA.
    static CURLcode ConfigureContext(CURL* easy, void* sslContext, void* self) noexcept;

    // Why the handshake was refused because of the version the server
    // chose; empty when it was not.
    const std::optional<std::string>& VersionRefusal() const { return refusal_; }
    // Whether either side ended the handshake with a protocol-version alert:
    // the server took none of the versions offered, or chose one outside them.
    bool VersionAlert() const { return versionAlert_; }
    // What the certificate check found wrong; None when the chain was
    // accepted (a refusal then concerns the host name) or never checked.
    base::CertificateProblem ChainProblem() const { return chainProblem_; }

private:
    static int VerifyServer(X509_STORE_CTX* chain, void* self) noexcept;
    static void OnInfo(const SSL* ssl, int where, int value) noexcept;
    bool Allows(int version) const;
    std::string AllowedNames() const;

    tls::VersionSet protocols_;
    std::optional<TrustStore> trust_;
    base::ExchangeRecord* record_;
    int minVersion_ = 0;  // 0: OpenSSL's default range
    int maxVersion_ = 0;
    std::optional<std::string> refusal_;
    bool versionAlert_ = false;
    base::CertificateProblem chainProblem_ = base::CertificateProblem::None;
};

} // namespace net
