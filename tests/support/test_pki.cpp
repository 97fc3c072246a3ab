/*
 * Builds a small certificate hierarchy with OpenSSL and writes it as PEM files into a temporary
 * folder. The first call of TestPki::Get makes a CA and then the server certificates, all of which
 * share one server key; later calls return the same object. MakeCert assembles and signs each
 * certificate, with Check turning an OpenSSL failure into an exception, and Files maps a TestCert
 * to the paths under which Get stored it.
 */
#include "tests/support/test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/scoped_env.h"

namespace testsupport {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct FileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

// P-256 keys: made in a moment, and usable from TLS 1.0 to 1.3.
Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// Builds the extension from OpenSSL's configuration syntax. The context gives it both
// certificates, since "hash" is computed from the subject's public key and "keyid" is taken from
// the issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "certificate extension");
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so ext is freed in either case, and before Check can throw.
    X509_EXTENSION_free(ext);
    Check(added == 1, "adding an extension");
}

// Offsets, not dates: {-kDay, 30 * kDay} means valid since yesterday and for 30 more days.
struct Validity {
    long fromSeconds;  // relative to now
    long toSeconds;
};

constexpr long kDay = 24 * 60 * 60;

// issuer/issuerKey null: self-signed with key.
Cert MakeCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey, Validity validity,
              bool isCa, const char* altNames, long serial)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    X509* c = cert.get();
    // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
    Check(X509_set_version(c, 2) == 1, "version");
    Check(ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1, "serial");
    Check(X509_gmtime_adj(X509_getm_notBefore(c), validity.fromSeconds) != nullptr, "validity");
    Check(X509_gmtime_adj(X509_getm_notAfter(c), validity.toSeconds) != nullptr, "validity");
    // This is the certificate's own name object, so the entries added below change the certificate
    // directly.
    X509_NAME* name = X509_get_subject_name(c);
    Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quintaro tests"),
                                     -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                         reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0) == 1,
          "subject");
    // A self-signed certificate is its own issuer. The subject must already be filled in, because
    // it is copied as the issuer name next.
    X509* signer = issuer ? issuer : c;
    Check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "issuer");
    // The key has to be set before the extensions, as the subject key identifier is a hash of it.
    Check(X509_set_pubkey(c, key) == 1, "public key");

    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    // Left out for self-signed certificates, which have no separate issuer key to point to.
    if (issuer) AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (isCa) {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host they connect to against these names; altNames is used only on
        // this branch, so a CA may pass null.
        AddExtension(c, signer, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's size, hence the test for more than zero.
    Check(X509_sign(c, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signing");
    return cert;
}

std::unique_ptr<std::FILE, FileClose> Open(const std::filesystem::path& path)
{
    std::unique_ptr<std::FILE, FileClose> f(std::fopen(path.c_str(), "w"));
    Check(f != nullptr, "opening a file");
    return f;
}

void WriteCert(const std::filesystem::path& path, X509* cert)
{
    auto f = Open(path);
    Check(PEM_write_X509(f.get(), cert) == 1, "writing a certificate");
}

void WriteKey(const std::filesystem::path& path, EVP_PKEY* key)
{
    auto f = Open(path);
    // The null cipher leaves the key unencrypted, so it can be loaded without a passphrase.
    Check(PEM_write_PrivateKey(f.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "writing a key");
}

// Stems must differ from each other, or one certificate's files would overwrite another's.
const char* Stem(TestCert which)
{
    switch (which) {
    case TestCert::Localhost: return "localhost";
    case TestCert::OtherHost: return "other-host";
    case TestCert::Expired: return "expired";
    case TestCert::SelfSigned: return "self-signed";
    case TestCert::NotYetValid: return "not-yet-valid";
    }
    return "unknown";
}

} // namespace

const TestPki& TestPki::Get()
{
    // The folder lives as long as the process; its destructor removes it.
    static const TempDir folder;
    // Initialized once even when several threads call Get together. If the lambda throws, nothing
    // is stored and the next call tries again in the same folder. Being inside a member, the
    // lambda may use the private constructor.
    static const TestPki pki = [] {
        TestPki made;
        made.folder_ = folder.path();
        made.caFile_ = made.folder_ / "ca.pem";

        const Key caKey = NewKey();
        const Key serverKey = NewKey();
        // Starting a day back keeps the certificates valid even if clocks differ a little.
        const Validity current{-kDay, 30 * kDay};
        const char* here = "DNS:localhost,IP:127.0.0.1";
        const Cert ca = MakeCert("Quintaro Test CA", caKey.get(), nullptr, nullptr, current, true, nullptr, 1);
        WriteCert(made.caFile_, ca.get());

        // Serial numbers 2 to 6 follow the CA's 1, as an issuer must not use a serial twice.
        const struct {
            TestCert which;
            Cert cert;
        } issued[] = {
            {TestCert::Localhost,
             MakeCert("localhost", serverKey.get(), ca.get(), caKey.get(), current, false, here, 2)},
            {TestCert::OtherHost,
             MakeCert("other.invalid", serverKey.get(), ca.get(), caKey.get(), current, false, "DNS:other.invalid", 3)},
            {TestCert::Expired,
             MakeCert("localhost", serverKey.get(), ca.get(), caKey.get(), {-30 * kDay, -kDay}, false, here, 4)},
            {TestCert::SelfSigned, MakeCert("localhost", serverKey.get(), nullptr, nullptr, current, false, here, 5)},
            {TestCert::NotYetValid,
             MakeCert("localhost", serverKey.get(), ca.get(), caKey.get(), {kDay, 30 * kDay}, false, here, 6)},
        };
        for (const auto& m : issued) {
            const CertFiles files = made.Files(m.which);
            WriteCert(files.cert, m.cert.get());
            WriteKey(files.key, serverKey.get());
        }
        return made;
    }();
    return pki;
}

// Only composes names and does not look at the disk: Expired gives "expired.pem" and
// "expired-key.pem" in the folder.
CertFiles TestPki::Files(TestCert which) const
{
    const std::string stem = Stem(which);
    return {folder_ / (stem + ".pem"), folder_ / (stem + "-key.pem")};
}

} // namespace testsupport
