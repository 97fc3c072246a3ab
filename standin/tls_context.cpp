#include "standin/tls_context.h"

#include <openssl/ssl.h>

#include <stdexcept>
#include <string>

#include "standin/openssl_failure.h"

namespace standin {
namespace {

int NoPassword(char*, int, int, void*) { return 0; }

constexpr struct {
    tls::Version version;
    unsigned long disable;
} kDisableOptions[] = {
    {tls::Version::TLS10, SSL_OP_NO_TLSv1},
    {tls::Version::TLS11, SSL_OP_NO_TLSv1_1},
    {tls::Version::TLS12, SSL_OP_NO_TLSv1_2},
    {tls::Version::TLS13, SSL_OP_NO_TLSv1_3},
};

void LimitVersions(SSL_CTX* ctx, tls::VersionSet versions)
{
    if (versions.Empty()) return;
    int lowest = 0;
    int highest = 0;
    for (const tls::Version version : tls::kSpokenVersions) {
        if (!versions.Contains(version)) continue;
        if (lowest == 0) lowest = tls::RowOf(version).protocolNumber;
        highest = tls::RowOf(version).protocolNumber;
    }
    if (lowest == 0) throw std::runtime_error("nenhuma das versões de TLS pedidas pode ser usada por este OpenSSL");
    if (SSL_CTX_set_min_proto_version(ctx, lowest) != 1 || SSL_CTX_set_max_proto_version(ctx, highest) != 1)
        ThrowOpenSslFailure("o OpenSSL recusou as versões de TLS pedidas");
    // A server may leave gaps inside the bounds: it picks from what the
    // client offers.
    for (const auto& row : kDisableOptions)
        if (!versions.Contains(row.version)) SSL_CTX_set_options(ctx, row.disable);
    // TLS 1.0 and 1.1 sign with SHA-1 and MD5+SHA-1, which only security
    // level 0 permits.
    if (lowest < TLS1_2_VERSION) SSL_CTX_set_security_level(ctx, 0);
}

} // namespace

boost::asio::ssl::context ServerTlsContext(tls::VersionSet versions, const ServingCertificate& certificate)
{
    boost::asio::ssl::context context(boost::asio::ssl::context::tls_server);
    SSL_CTX* ctx = context.native_handle();
    LimitVersions(ctx, versions);
    // No renegotiation a client could start over and over; no compression.
    SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE);
    // An idle connection holds no record buffers.
    SSL_CTX_set_mode(ctx, SSL_MODE_RELEASE_BUFFERS);
    // A key that needs a password does not load; OpenSSL would otherwise ask
    // on the terminal.
    SSL_CTX_set_default_passwd_cb(ctx, &NoPassword);
    if (SSL_CTX_use_certificate_chain_file(ctx, certificate.certificate.c_str()) != 1)
        ThrowOpenSslFailure("não foi possível usar o certificado " + certificate.certificate.string());
    if (SSL_CTX_use_PrivateKey_file(ctx, certificate.key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(ctx) != 1)
        ThrowOpenSslFailure("não foi possível usar a chave " + certificate.key.string());
    return context;
}

} // namespace standin
