// The TLS side of one exchange: which protocol versions the secure-protocol
// set allows, the trust store, and the check of the version the server chose.
#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <optional>
#include <string>

#include "service/soap/http_exchange.h"
#include "service/soap/trust_store.h"

namespace soap {

// "TLS 1.2" for TLS1_2_VERSION and so on.
std::string TlsVersionName(int version);

class TlsSetup {
public:
    // Throws the sending error when the set holds only versions this
    // OpenSSL cannot speak (SSL 2.0, SSL 3.0): nothing could be offered.
    // Without a store, the context keeps the one libcurl fills from the CA
    // file it was given.
    TlsSetup(THTTPSecureProtocols protocols, std::optional<TrustStore> trust);
    TlsSetup(const TlsSetup&) = delete;
    TlsSetup& operator=(const TlsSetup&) = delete;

    // For CURLOPT_SSL_CTX_FUNCTION, with this object as CURLOPT_SSL_CTX_DATA.
    static CURLcode ConfigureContext(CURL* easy, void* sslContext, void* self) noexcept;

    // Why the handshake was refused because of the version the server
    // chose; empty when it was not.
    const std::optional<std::string>& VersionRefusal() const { return refusal_; }

private:
    static int VerifyServer(X509_STORE_CTX* chain, void* self) noexcept;
    bool Allows(int version) const;
    std::string AllowedNames() const;

    THTTPSecureProtocols protocols_;
    std::optional<TrustStore> trust_;
    int minVersion_ = 0;  // 0: OpenSSL's default range
    int maxVersion_ = 0;
    std::optional<std::string> refusal_;
};

} // namespace soap
