#include "net/tls_setup.h"

#include <openssl/x509.h>

#include <charconv>
#include <utility>

#include "net/http_failures.h"
#include "net/tls_peer.h"

namespace net {
namespace {

// The table's numbers are the ones this library takes.
static_assert(tls::RowOf(tls::Version::SSL2).protocolNumber == SSL2_VERSION);
static_assert(tls::RowOf(tls::Version::SSL3).protocolNumber == SSL3_VERSION);
static_assert(tls::RowOf(tls::Version::TLS10).protocolNumber == TLS1_VERSION);
static_assert(tls::RowOf(tls::Version::TLS11).protocolNumber == TLS1_1_VERSION);
static_assert(tls::RowOf(tls::Version::TLS12).protocolNumber == TLS1_2_VERSION);
static_assert(tls::RowOf(tls::Version::TLS13).protocolNumber == TLS1_3_VERSION);

// Where a context keeps its TlsSetup, for the info callback, which is given
// no pointer of its own.
int SetupIndex()
{
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

base::CertificateProblem ProblemOf(long verifyError)
{
    switch (verifyError) {
    case X509_V_OK: return base::CertificateProblem::None;
    case X509_V_ERR_CERT_HAS_EXPIRED: return base::CertificateProblem::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return base::CertificateProblem::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return base::CertificateProblem::SelfSigned;
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED: return base::CertificateProblem::Untrusted;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return base::CertificateProblem::OtherName;
    default: return base::CertificateProblem::Other;
    }
}

} // namespace

std::string TlsVersionName(int version)
{
    if (const tls::VersionRow* row = tls::RowWithNumber(version)) return std::string(row->name);
    char hex[8] = {};
    std::to_chars(hex, hex + sizeof hex - 1, version, 16);
    return std::string("protocol version 0x") + hex;
}

TlsSetup::TlsSetup(tls::VersionSet protocols, std::optional<TrustStore> trust, base::ExchangeRecord* record)
    : protocols_(protocols), trust_(std::move(trust)), record_(record)
{
    if (protocols_.Empty()) return;
    for (const tls::Version version : tls::kSpokenVersions) {
        if (!protocols_.Contains(version)) continue;
        if (minVersion_ == 0) minVersion_ = tls::RowOf(version).protocolNumber;
        maxVersion_ = tls::RowOf(version).protocolNumber;
    }
    if (minVersion_ == 0) {
        // "SSL 2.0 is", "SSL 2.0 and SSL 3.0 are": the set holds only versions the library cannot speak.
        std::string named;
        int count = 0;
        for (const tls::VersionRow& row : tls::kVersions) {
            if (!protocols_.Contains(row.version)) continue;
            if (count++ > 0) named += " and ";
            named += row.name;
        }
        named += count == 1 ? " is" : " are";
        throw SendingFailure(CURLE_NOT_BUILT_IN,
                             "No protocol version to offer: " + named + " not supported by this TLS library",
                             SetupFacts(base::SetupProblem::NoTlsVersionToOffer));
    }
}

TlsSetup::TlsSetup(OnlyTlsVersion only, std::optional<TrustStore> trust, base::ExchangeRecord* record)
    : trust_(std::move(trust)), record_(record), minVersion_(only.version), maxVersion_(only.version)
{
}

bool TlsSetup::Allows(int version) const
{
    // A single version is kept by the bounds alone.
    if (protocols_.Empty()) return true;
    const tls::VersionRow* row = tls::RowWithNumber(version);
    return row && row->librarySpeaks && protocols_.Contains(row->version);
}

std::string TlsSetup::AllowedNames() const
{
    std::string names;
    for (const tls::Version version : tls::kSpokenVersions) {
        if (!protocols_.Contains(version)) continue;
        if (!names.empty()) names += ", ";
        names += tls::RowOf(version).name;
    }
    return names;
}

CURLcode TlsSetup::ConfigureContext(CURL*, void* sslContext, void* self) noexcept
{
    auto* setup = static_cast<TlsSetup*>(self);
    auto* ctx = static_cast<SSL_CTX*>(sslContext);

    // The shared store replaces the empty one libcurl made (it was given no
    // CA file, so it reads nothing into it).
    if (setup->trust_) SSL_CTX_set1_cert_store(ctx, setup->trust_->get());

    if (setup->minVersion_ != 0) {
        // Only the outer bounds: disabling versions inside the range would
        // make OpenSSL offer only those below the first gap. A version inside
        // a gap is refused in VerifyServer once the server has chosen it.
        if (SSL_CTX_set_min_proto_version(ctx, setup->minVersion_) != 1 ||
            SSL_CTX_set_max_proto_version(ctx, setup->maxVersion_) != 1)
            return CURLE_SSL_CONNECT_ERROR;
        // TLS 1.0 and 1.1 need SHA-1 and MD5+SHA-1 signatures, which only
        // security level 0 permits; this context serves one connection only.
        if (setup->minVersion_ < TLS1_2_VERSION) SSL_CTX_set_security_level(ctx, 0);
    }
    SSL_CTX_set_cert_verify_callback(ctx, &TlsSetup::VerifyServer, setup);
    if (SetupIndex() >= 0 && SSL_CTX_set_ex_data(ctx, SetupIndex(), setup) == 1)
        SSL_CTX_set_info_callback(ctx, &TlsSetup::OnInfo);
    return CURLE_OK;
}

// Notes an alert either side sends that says the version is the problem.
void TlsSetup::OnInfo(const SSL* ssl, int where, int value) noexcept
{
    if (!(where & SSL_CB_ALERT) || (value & 0xFF) != SSL_AD_PROTOCOL_VERSION) return;
    if (auto* setup = static_cast<TlsSetup*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SetupIndex())))
        setup->versionAlert_ = true;
}

// Runs when the server's certificate arrives, after the server has chosen
// the version and cipher: the first point at which a version inside a gap
// can be refused, and where the record learns what the handshake chose, even
// when the certificate is then not accepted.
int TlsSetup::VerifyServer(X509_STORE_CTX* chain, void* self) noexcept
{
    auto* setup = static_cast<TlsSetup*>(self);
    const auto* ssl = static_cast<const SSL*>(X509_STORE_CTX_get_ex_data(chain, SSL_get_ex_data_X509_STORE_CTX_idx()));
    if (ssl && setup->record_) {
        try {
            NoteTlsPeer(ssl, X509_STORE_CTX_get0_cert(chain), *setup->record_);
        } catch (...) {
            // Out of memory: the record goes without them; the check goes on.
        }
    }
    if (ssl && !setup->Allows(SSL_version(ssl))) {
        X509_STORE_CTX_set_error(chain, X509_V_ERR_APPLICATION_VERIFICATION);
        try {
            setup->refusal_ = "The server chose " + TlsVersionName(SSL_version(ssl)) +
                              ", which is not among the allowed versions (" + setup->AllowedNames() + ")";
        } catch (...) {
            // Out of memory: the handshake is refused all the same.
        }
        return 0;
    }
    const int verified = X509_verify_cert(chain);
    setup->chainProblem_ = verified == 1 ? base::CertificateProblem::None : ProblemOf(X509_STORE_CTX_get_error(chain));
    return verified;
}

} // namespace net
