/*
 * Supplies the certificate and key files a TLS server loads: made and kept in a folder by
 * PrivateCertificate, or named by the caller and checked by GivenCertificate. PrivateCertificate
 * locks the folder, reads the CA and server pairs, and makes again what is missing, mismatched,
 * near its end or made for other names. The CA comes first, as the server certificate is checked
 * against it and signed with its key. NewCertificate builds both kinds, and WriteWhole replaces
 * the files one at a time. Failures leave as exceptions with a message for people.
 */
#include "standin/certificates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "base/owned_fd.h"
#include "standin/openssl_failure.h"

namespace standin {
namespace {

namespace fs = std::filesystem;

template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Freer<EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Freer<X509_free>>;
using Bio = std::unique_ptr<BIO, Freer<BIO_free_all>>;
using Names = std::unique_ptr<GENERAL_NAMES, Freer<GENERAL_NAMES_free>>;
using Octets = std::unique_ptr<ASN1_OCTET_STRING, Freer<ASN1_OCTET_STRING_free>>;
using Number = std::unique_ptr<BIGNUM, Freer<BN_free>>;

constexpr std::string_view kCaFile = "ca.pem";
constexpr std::string_view kCaKeyFile = "ca-chave.pem";
constexpr std::string_view kServerFile = "servidor.pem";
constexpr std::string_view kServerKeyFile = "servidor-chave.pem";
constexpr long kCaDays = 3650;
// Under the 398 days clients accept for a server certificate.
constexpr long kServerDays = 397;
// A certificate this close to its end is made again at start.
constexpr long kRenewalSeconds = 30L * 24 * 60 * 60;

void Check(bool ok, const char* step)
{
    if (!ok) ThrowOpenSslFailure(std::string("não foi possível fazer o certificado do autorizador local: ") + step);
}

// Reads errno, so it has to follow the failed call before anything else can change it.
[[noreturn]] void FailOn(const char* what, const fs::path& path)
{
    throw std::runtime_error(std::string("não foi possível ") + what + " " + path.string() + ": " +
                             std::strerror(errno));
}

// No password is ever asked for: a key that needs one does not open.
int NoPassword(char*, int, int, void*) { return 0; }

// What a certificate's name is compared by: a host name in lower case, or
// an address's bytes.
std::string NameKey(bool address, std::string_view value)
{
    // The prefix keeps the two kinds apart in one set, as an address's raw bytes could spell a
    // host name.
    std::string key = address ? "ip:" : "dns:";
    for (char c : value) key += address ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

// The address's bytes when text is an IPv4 or IPv6 literal.
Octets AddressOf(const std::string& text) { return Octets(a2i_IPADDRESS(text.c_str())); }

bool IsHostName(std::string_view name)
{
    // A wildcard may only be the whole first label; after this, a '*' anywhere fails the character
    // test below.
    if (name.starts_with("*.")) name.remove_prefix(2);
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.back() == '.' ||
        name.find("..") != std::string_view::npos)
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    return true;
}

std::string KeyOfName(const std::string& name)
{
    if (const Octets address = AddressOf(name))
        return NameKey(true, {reinterpret_cast<const char*>(address->data), static_cast<std::size_t>(address->length)});
    if (!IsHostName(name)) throw std::runtime_error("nome que um certificado não pode levar: \"" + name + "\"");
    return NameKey(false, name);
}

std::set<std::string> KeysOf(const std::vector<std::string>& names)
{
    std::set<std::string> keys;
    for (const std::string& name : names) keys.insert(KeyOfName(name));
    return keys;
}

std::set<std::string> KeysOf(X509* cert)
{
    std::set<std::string> keys;
    // X509_get_ext_d2i returns a decoded copy that the caller frees, or null when the certificate
    // has no such extension; the empty set then matches no wanted list, which holds at least
    // "localhost".
    const Names names(static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
    if (!names) return keys;
    for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
        if (name->type != GEN_DNS && name->type != GEN_IPADD) continue;
        const ASN1_STRING* text = name->type == GEN_DNS ? name->d.dNSName : name->d.iPAddress;
        keys.insert(NameKey(name->type == GEN_IPADD, {reinterpret_cast<const char*>(ASN1_STRING_get0_data(text)),
                                                      static_cast<std::size_t>(ASN1_STRING_length(text))}));
    }
    return keys;
}

// P-256: quick to make and to sign with, and usable from TLS 1.0 to 1.3.
Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "chave");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The values "hash" and "keyid:always" are worked out from these two certificates, so the
    // subject's public key must be set already.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extensão");
    // X509_add_ext stores a copy, so ext is freed here, before a failed Check can throw past it.
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    Check(added == 1, "extensão");
}

void AddNames(X509* cert, const std::vector<std::string>& names)
{
    Names list(GENERAL_NAMES_new());
    Check(list != nullptr, "nomes");
    for (const std::string& text : names) {
        GENERAL_NAME* name = nullptr;
        if (Octets address = AddressOf(text)) {
            name = GENERAL_NAME_new();
            Check(name != nullptr, "nomes");
            // The set0 call takes over the pointer, hence release(): the name, and later the list,
            // frees the address.
            GENERAL_NAME_set0_value(name, GEN_IPADD, address.release());
        } else {
            ASN1_IA5STRING* host = ASN1_IA5STRING_new();
            Check(host != nullptr && ASN1_STRING_set(host, text.data(), static_cast<int>(text.size())) == 1, "nomes");
            name = GENERAL_NAME_new();
            if (!name) ASN1_IA5STRING_free(host);
            Check(name != nullptr, "nomes");
            GENERAL_NAME_set0_value(name, GEN_DNS, host);
        }
        if (sk_GENERAL_NAME_push(list.get(), name) <= 0) {
            GENERAL_NAME_free(name);
            Check(false, "nomes");
        }
    }
    Check(X509_add1_ext_i2d(cert, NID_subject_alt_name, list.get(), 0, X509V3_ADD_REPLACE) == 1, "nomes");
}

// A random positive serial number, as issuers are asked to use.
void SetSerial(X509* cert)
{
    unsigned char bytes[16];
    Check(RAND_bytes(bytes, sizeof bytes) == 1, "número de série");
    // Clearing the top bit keeps the number below 2^127, so DER needs no extra zero byte to mark
    // it positive.
    bytes[0] &= 0x7f;
    const Number number(BN_bin2bn(bytes, sizeof bytes, nullptr));
    Check(number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) != nullptr, "número de série");
}

// issuer null: the CA itself, signed with its own key.
Cert NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey,
                    const std::vector<std::string>& names)
{
    Cert cert(X509_new());
    Check(cert != nullptr, "certificado");
    X509* c = cert.get();
    // Versions count from 0, so 2 means X.509 v3, which extensions need.
    Check(X509_set_version(c, 2) == 1, "versão");
    SetSerial(c);
    // An hour back: a client whose clock is a little behind still accepts it.
    Check(X509_gmtime_adj(X509_getm_notBefore(c), -60 * 60) != nullptr &&
              X509_time_adj_ex(X509_getm_notAfter(c), issuer ? kServerDays : kCaDays, 0, nullptr) != nullptr,
          "validade");
    X509_NAME* subject = X509_get_subject_name(c);
    Check(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Quintaro"),
                                     -1, -1, 0) == 1 &&
              X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                         reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0) == 1,
          "nome");
    X509* signer = issuer ? issuer : c;
    Check(X509_set_issuer_name(c, X509_get_subject_name(signer)) == 1, "emissor");
    Check(X509_set_pubkey(c, key) == 1, "chave pública");
    AddExtension(c, signer, NID_subject_key_identifier, "hash");
    // For the CA the signer is c itself, so its subject key identifier has to be in place first.
    AddExtension(c, signer, NID_authority_key_identifier, "keyid:always");
    if (!issuer) {
        // pathlen:0 lets this CA sign server certificates but no further CA.
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        AddExtension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(c, signer, NID_key_usage, "critical,digitalSignature");
        AddExtension(c, signer, NID_ext_key_usage, "serverAuth");
        AddNames(c, names);
    }
    // Comes last, as the signature covers the fields and extensions set above. X509_sign returns
    // the signature's size, so success is above 0.
    Check(X509_sign(c, issuer ? issuerKey : key, EVP_sha256()) > 0, "assinatura");
    return cert;
}

Cert ReadCertificate(const fs::path& path)
{
    const Bio bio(BIO_new_file(path.c_str(), "r"));
    Cert cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, &NoPassword, nullptr) : nullptr);
    // A missing file is normal on a first start; its error must not linger in OpenSSL's queue and
    // be taken for that of a later step.
    ERR_clear_error();
    return cert;
}

Key ReadKey(const fs::path& path)
{
    const Bio bio(BIO_new_file(path.c_str(), "r"));
    Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, &NoPassword, nullptr) : nullptr);
    ERR_clear_error();
    return key;
}

// Valid now and for a while yet.
bool Current(X509* cert)
{
    std::time_t later = std::time(nullptr) + kRenewalSeconds;
    // Both comparisons give 0 for a time that cannot be read, so the strict signs count such a
    // certificate as not current. One made for 397 days is replaced once 30 or fewer remain, about
    // day 367.
    return X509_cmp_current_time(X509_get0_notBefore(cert)) < 0 &&
           X509_cmp_time(X509_get0_notAfter(cert), &later) > 0;
}

template <class Write>
std::string Pem(Write write)
{
    const Bio bio(BIO_new(BIO_s_mem()));
    Check(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

std::string CertificatePem(X509* cert)
{
    return Pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

std::string KeyPem(EVP_PKEY* key)
{
    // With no cipher the key is written unencrypted, as ReadKey needs it; the callers store it
    // with mode 0600.
    return Pem([&](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

// Written beside its place and renamed over it, so a reader finds the old
// file or the new one, never half of one.
void WriteWhole(const fs::path& path, const std::string& text, mode_t mode)
{
    // Same folder as the target, because rename replaces a file atomically only within one file
    // system.
    std::string temporary = path.parent_path() / ".";
    temporary += path.filename().string();
    temporary += ".XXXXXX";
    quintaro::OwnedFd fd(::mkstemp(temporary.data()));
    if (!fd.IsOpen()) FailOn("criar", path);
    bool written = ::fchmod(fd.Get(), mode) == 0;
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += static_cast<std::size_t>(n);
    }
    // The data goes to disk before the rename, or a crash could leave the final name on an empty
    // file.
    written = written && ::fsync(fd.Get()) == 0;
    // Close stands first so that it runs even when a write has failed.
    written = fd.Close() && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        // unlink may change errno, which FailOn reports.
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        FailOn("gravar", path);
    }
}

// Made 0700 (it holds the CA's key), the folders above it as usual; open to
// be locked.
quintaro::OwnedFd OpenFolder(const fs::path& folder)
{
    std::error_code ignored;
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) FailOn("criar a pasta", folder);
    quintaro::OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.IsOpen()) FailOn("abrir a pasta", folder);
    // Also applies to a folder that was already there, and restores any owner bits the umask took
    // from mkdir's mode.
    if (::fchmod(fd.Get(), 0700) != 0) FailOn("proteger a pasta", folder);
    return fd;
}

struct Pair {
    Cert cert;
    Key key;
};

Pair ReadPair(const fs::path& certPath, const fs::path& keyPath)
{
    Pair pair{ReadCertificate(certPath), ReadKey(keyPath)};
    // Both members are set or neither is, so callers test only cert. A key that belongs to another
    // certificate counts as a missing pair.
    if (!pair.cert || !pair.key || X509_check_private_key(pair.cert.get(), pair.key.get()) != 1) pair = {};
    ERR_clear_error();
    return pair;
}

} // namespace

std::vector<std::string> CertificateNames(const std::vector<std::string>& extraNames)
{
    // The fixed names come first and are in every certificate made here; the first is later the
    // server's common name. An extra "LOCALHOST" has the same key as "localhost" and is dropped.
    std::vector<std::string> names{"localhost", "127.0.0.1"};
    std::set<std::string> seen = KeysOf(names);
    for (const std::string& name : extraNames)
        if (seen.insert(KeyOfName(name)).second) names.push_back(name);
    return names;
}

ServingCertificate PrivateCertificate(const fs::path& folder, const std::vector<std::string>& extraNames)
{
    const std::vector<std::string> names = CertificateNames(extraNames);
    const ServingCertificate files{folder / kServerFile, folder / kServerKeyFile, folder / kCaFile};
    // The lock belongs to this open descriptor, so it has to stay open until the last write and
    // fsync below.
    const quintaro::OwnedFd lock = OpenFolder(folder);
    // Two stand-ins starting at once must not each make half of a CA.
    while (::flock(lock.Get(), LOCK_EX) != 0)
        if (errno != EINTR) FailOn("travar a pasta", folder);

    bool changed = false;
    Pair ca = ReadPair(files.caFile, folder / kCaKeyFile);
    // ReadPair sets both or neither, so a cert that is there means ca.key can sign. A new CA has a
    // new key, which makes the old server certificate fail X509_verify below and be made again;
    // clients that trusted the old CA then need the new CA file.
    if (!ca.cert || !Current(ca.cert.get())) {
        ca.key = NewKey();
        ca.cert = NewCertificate(ca.key.get(), "Autoridade certificadora do autorizador local", nullptr, nullptr, {});
        // The key first: a certificate never stands beside a key that is not its own for long.
        WriteWhole(folder / kCaKeyFile, KeyPem(ca.key.get()), 0600);
        WriteWhole(files.caFile, CertificatePem(ca.cert.get()), 0644);
        changed = true;
    }

    const Pair server = ReadPair(files.certificate, files.key);
    // Names are compared as sets of keys, so order and case do not matter, but one name added or
    // dropped makes a new certificate.
    const bool usable = server.cert && X509_verify(server.cert.get(), ca.key.get()) == 1 &&
                        Current(server.cert.get()) && KeysOf(server.cert.get()) == KeysOf(names);
    ERR_clear_error();
    if (!usable) {
        const Key key = NewKey();
        const Cert cert = NewCertificate(key.get(), names.front(), ca.cert.get(), ca.key.get(), names);
        // Key before certificate, as with the CA: if the run stops between the two, ReadPair finds
        // a mismatch and the next start makes both again.
        WriteWhole(files.key, KeyPem(key.get()), 0600);
        WriteWhole(files.certificate, CertificatePem(cert.get()), 0644);
        changed = true;
    }
    // The renames last across a crash once the folder itself is on disk.
    if (changed && ::fsync(lock.Get()) != 0) FailOn("gravar a pasta", folder);
    return files;
}

ServingCertificate GivenCertificate(const fs::path& certificate, const fs::path& key)
{
    const Cert cert = ReadCertificate(certificate);
    if (!cert) throw std::runtime_error("não foi possível ler o certificado " + certificate.string() + " (PEM)");
    const Key privateKey = ReadKey(key);
    if (!privateKey)
        throw std::runtime_error("não foi possível ler a chave " + key.string() + " (PEM, sem senha)");
    if (X509_check_private_key(cert.get(), privateKey.get()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("a chave " + key.string() + " não é a do certificado " + certificate.string());
    }
    // No CA is made on this path, so the certificate itself stands as the CA file.
    return {certificate, key, certificate};
}

} // namespace standin
