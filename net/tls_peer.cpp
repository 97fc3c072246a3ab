/*
 * Copies the TLS version, cipher and certificate details of a session into the exchange's record.
 * VerifyServer calls it in mid-handshake, before the chain is checked, so a refused certificate is
 * described too.
 */
#include "net/tls_peer.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "net/tls_setup.h"

namespace net {
namespace {

using std::chrono::system_clock;

struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// RFC 2253, most specific part first; non-ASCII text stays UTF-8 rather than
// escaped byte by byte, so that a name with accents reads as it is written.
constexpr unsigned long kNameFormat = XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB;

std::string OneLine(const X509_NAME* name)
{
    if (!name) return {};
    std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out) throw std::bad_alloc();
    if (X509_NAME_print_ex(out.get(), name, 0, kNameFormat) < 0) return {};
    char* text = nullptr;
    // text points into the BIO's own buffer, which has no terminating null and goes when out does;
    // hence the copy by size.
    const long size = BIO_get_mem_data(out.get(), &text);
    return size > 0 ? std::string(text, static_cast<std::size_t>(size)) : std::string();
}

std::optional<system_clock::time_point> TimeOf(const ASN1_TIME* time)
{
    std::tm parts{};
    if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
    // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
    const std::chrono::year_month_day day{std::chrono::year{parts.tm_year + 1900},
                                          std::chrono::month{static_cast<unsigned>(parts.tm_mon + 1)},
                                          std::chrono::day{static_cast<unsigned>(parts.tm_mday)}};
    // OpenSSL fills the parts in UTC, so they add straight onto sys_days; mktime would apply the
    // local time zone.
    return std::chrono::sys_days{day} + std::chrono::hours{parts.tm_hour} + std::chrono::minutes{parts.tm_min} +
           std::chrono::seconds{parts.tm_sec};
}

} // namespace

void NoteTlsPeer(const SSL* ssl, const X509* certificate, base::ExchangeRecord& record)
{
    record.tlsVersion = TlsVersionName(SSL_version(ssl));
    // During the handshake the chosen cipher is still the pending one.
    const SSL_CIPHER* cipher = SSL_get_pending_cipher(ssl);
    if (!cipher) cipher = SSL_get_current_cipher(ssl);
    record.cipher = cipher ? SSL_CIPHER_get_name(cipher) : "";
    // Without a certificate, the version and cipher noted above stay and the certificate fields
    // are left untouched.
    if (!certificate) return;
    record.certSubject = OneLine(X509_get_subject_name(certificate));
    record.certIssuer = OneLine(X509_get_issuer_name(certificate));
    record.certNotAfter = TimeOf(X509_get0_notAfter(certificate));
}

} // namespace net
