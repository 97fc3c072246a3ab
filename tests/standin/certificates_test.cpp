// The stand-in's own certificates: made once in their folder and reused,
// made again only where they no longer fit, carrying the names asked for,
// and trusted by a client that trusts the CA file; or the user's own files.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "standin/certificates.h"
#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"
#include "tests/support/scoped_env.h"

namespace standintest {
namespace {

namespace fs = std::filesystem;
using standin::PrivateCertificate;

// A missing file gives an empty string, so in a Snapshot it differs from a file with content.
std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Gives 0 when the file cannot be examined, which matches none of the modes expected below.
unsigned ModeOf(const fs::path& path)
{
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct X509Free {
    void operator()(X509* c) const { X509_free(c); }
};
using Cert = std::unique_ptr<X509, X509Free>;

// Null when the file is missing or holds no PEM certificate, so callers assert on the result
// before using it. The certificate does not depend on the BIO, which is freed on return.
Cert Read(const fs::path& path)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(path.c_str(), "r"), &BIO_free);
    return Cert(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The four files as they stand.
struct Snapshot {
    // Whole file contents are compared: a reused file is identical byte for byte, while a remade
    // key or certificate differs.
    std::string ca, caKey, server, serverKey;
    static Snapshot Of(const fs::path& folder)
    {
        return {Contents(folder / "ca.pem"), Contents(folder / "ca-chave.pem"), Contents(folder / "servidor.pem"),
                Contents(folder / "servidor-chave.pem")};
    }
};

// The server certificate is the CA's and carries what the CA vouches for.
void ExpectIssuedByTheCa(const standin::ServingCertificate& files)
{
    const Cert ca = Read(files.caFile);
    const Cert server = Read(files.certificate);
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_TRUE(ca && server);
    // The key is borrowed from the CA certificate, which must outlive it, and is not freed here.
    EVP_PKEY* caKey = X509_get0_pubkey(ca.get());
    // This checks the signature alone, not names or dates.
    EXPECT_EQ(X509_verify(server.get(), caKey), 1);
    // Exactly 1 means a version 3 certificate whose basic constraints mark it as a CA; OpenSSL
    // returns other non-zero values for weaker signs of one.
    EXPECT_EQ(X509_check_ca(ca.get()), 1);
}

// GoogleTest builds a new fixture for each test, so each starts with no certificates. dir_ has to
// stay declared before folder_, whose initialiser uses it.
class PrivateCertificateTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    // Folders above it are made too.
    const fs::path folder_ = dir_.path() / "estado" / "quintaro" / "autorizador";
};

TEST_F(PrivateCertificateTest, IsMadeOnceProtectedAndReused)
{
    const auto made = PrivateCertificate(folder_, {});
    EXPECT_EQ(made.caFile, folder_ / "ca.pem");
    EXPECT_EQ(made.certificate, folder_ / "servidor.pem");
    EXPECT_EQ(made.key, folder_ / "servidor-chave.pem");
    ExpectIssuedByTheCa(made);
    EXPECT_EQ(ModeOf(folder_), 0700u);
    EXPECT_EQ(ModeOf(folder_ / "ca-chave.pem"), 0600u);
    EXPECT_EQ(ModeOf(folder_ / "servidor-chave.pem"), 0600u);
    const Snapshot first = Snapshot::Of(folder_);

    const auto again = PrivateCertificate(folder_, {});
    EXPECT_EQ(again.caFile, made.caFile);
    const Snapshot second = Snapshot::Of(folder_);
    EXPECT_EQ(second.ca, first.ca);
    EXPECT_EQ(second.caKey, first.caKey);
    EXPECT_EQ(second.server, first.server);
    EXPECT_EQ(second.serverKey, first.serverKey);
    // Nothing half-written is left beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 4);
}

TEST_F(PrivateCertificateTest, CarriesLocalhostTheLoopbackAndTheNamesAsked)
{
    const std::vector<std::string> extra{"lab.exemplo", "192.168.0.10", "::1", "LOCALHOST", "127.0.0.1"};
    EXPECT_EQ(standin::CertificateNames(extra),
              (std::vector<std::string>{"localhost", "127.0.0.1", "lab.exemplo", "192.168.0.10", "::1"}));
    const Cert cert = Read(PrivateCertificate(folder_, extra).certificate);
    ASSERT_TRUE(cert);
    for (const char* host : {"localhost", "lab.exemplo"})
        EXPECT_EQ(X509_check_host(cert.get(), host, 0, 0, nullptr), 1) << host;
    // Addresses are looked up as IP entries, not as DNS names, so they have to be stored in the
    // certificate as such.
    for (const char* address : {"127.0.0.1", "192.168.0.10", "::1"})
        EXPECT_EQ(X509_check_ip_asc(cert.get(), address, 0), 1) << address;
    // No match is 0 and an error is negative, hence the comparison with "not 1".
    EXPECT_NE(X509_check_host(cert.get(), "outro.exemplo", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_ip_asc(cert.get(), "192.168.0.11", 0), 1);
}

TEST_F(PrivateCertificateTest, OtherNamesRemakeTheServerCertificateFromTheSameCa)
{
    PrivateCertificate(folder_, {});
    const Snapshot before = Snapshot::Of(folder_);
    // A new name costs a new server key as well, but the CA stays, so clients that already trust
    // its file need no change.
    ExpectIssuedByTheCa(PrivateCertificate(folder_, {"lab.exemplo"}));
    const Snapshot renamed = Snapshot::Of(folder_);
    EXPECT_EQ(renamed.ca, before.ca);
    EXPECT_EQ(renamed.caKey, before.caKey);
    EXPECT_NE(renamed.server, before.server);
    EXPECT_NE(renamed.serverKey, before.serverKey);
    // The same names in another spelling are the same names.
    PrivateCertificate(folder_, {"LAB.exemplo"});
    EXPECT_EQ(Snapshot::Of(folder_).server, renamed.server);
}

TEST_F(PrivateCertificateTest, WhatNoLongerFitsIsMadeAgain)
{
    // Each case spoils one file. newCa says whether the CA has to go too: it does when its key is
    // lost or does not belong to its certificate, since nothing more can be signed with it.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        bool newCa;
    } cases[] = {
        {"a server key that does not open", [](const fs::path& f) { Put(f / "servidor-chave.pem", "lixo"); }, false},
        {"the CA's certificate where the server's was",
         [](const fs::path& f) { fs::copy_file(f / "ca.pem", f / "servidor.pem", fs::copy_options::overwrite_existing); },
         false},
        {"a server key missing", [](const fs::path& f) { fs::remove(f / "servidor-chave.pem"); }, false},
        {"the CA's key missing", [](const fs::path& f) { fs::remove(f / "ca-chave.pem"); }, true},
        {"the CA's certificate not its key's", [](const fs::path& f) {
             // The file still holds a valid certificate, but its public key is the server's and
             // does not match ca-chave.pem.
             fs::copy_file(f / "servidor.pem", f / "ca.pem", fs::copy_options::overwrite_existing);
         }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so each starts from the set that the case before had
        // repaired.
        PrivateCertificate(folder_, {});
        const Snapshot before = Snapshot::Of(folder_);
        c.spoil(folder_);
        const auto files = PrivateCertificate(folder_, {});
        ExpectIssuedByTheCa(files);
        const Snapshot after = Snapshot::Of(folder_);
        EXPECT_NE(after.server, before.server);
        // The CA must change when newCa is set and must stay the same when it is not.
        EXPECT_EQ(after.ca != before.ca, c.newCa);
    }
}

TEST_F(PrivateCertificateTest, StandInsStartingTogetherShareOneCa)
{
    std::vector<std::future<standin::ServingCertificate>> starts;
    // The async policy gives each start its own thread; the default policy could defer them until
    // get() and run them one after another.
    for (int i = 0; i < 4; ++i)
        starts.push_back(std::async(std::launch::async, [&] { return PrivateCertificate(folder_, {}); }));
    // get() waits for the start and rethrows what it threw, which would fail the test.
    for (auto& start : starts) start.get();
    ExpectIssuedByTheCa({folder_ / "servidor.pem", folder_ / "servidor-chave.pem", folder_ / "ca.pem"});
    const Snapshot made = Snapshot::Of(folder_);
    // A further start leaves the server certificate alone, so the race left a set that counts as
    // complete.
    PrivateCertificate(folder_, {});
    EXPECT_EQ(Snapshot::Of(folder_).server, made.server);
}

TEST_F(PrivateCertificateTest, ANameNoCertificateCanCarryIsRefused)
{
    // An empty name, a space, a comma, an empty label between two dots and a leading dot.
    for (const char* name : {"", "com espaço", "a..b", "vírgula,aqui", ".inicio"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(PrivateCertificate(folder_, {name}), std::runtime_error);
    }
}

TEST(GivenCertificate, IsCheckedAndTrustedAsItIs)
{
    const auto& pki = testsupport::TestPki::Get();
    const auto files = pki.Files(testsupport::TestCert::Localhost);
    const auto given = standin::GivenCertificate(files.cert, files.key);
    EXPECT_EQ(given.certificate, files.cert);
    EXPECT_EQ(given.key, files.key);
    EXPECT_EQ(given.caFile, files.cert);

    // Besides missing files, the pair itself is checked: the CA's certificate is readable but does
    // not belong to this key, and the last case has a real file that contains a key where a
    // certificate is needed.
    const struct {
        const char* name;
        fs::path cert;
        fs::path key;
    } wrong[] = {
        {"no such certificate", files.cert.string() + ".nenhum", files.key},
        {"no such key", files.cert, files.key.string() + ".nenhuma"},
        {"a key that is not the certificate's", pki.CaFile(), files.key},
        {"a key where the certificate should be", files.key, files.key},
    };
    for (const auto& w : wrong) {
        SCOPED_TRACE(w.name);
        EXPECT_THROW(standin::GivenCertificate(w.cert, w.key), std::runtime_error);
    }
}

TEST_F(PrivateCertificateTest, AClientTrustingTheCaFileChecksTheHostName)
{
    const auto files = PrivateCertificate(folder_, {"lab.exemplo", "10.1.2.3"});
    // Declared before the server that refers to it, so it is destroyed after it.
    ScriptedHandler handler;
    const auto server = std::make_unique<standin::HttpsServer>(
        TestSettings(), standin::ServerTlsContext({tls::Version::TLS12, tls::Version::TLS13}, files), handler);
    const struct {
        const char* host;
        bool trusted;
    } cases[] = {
        {"localhost", true}, {"127.0.0.1", true}, {"lab.exemplo", true}, {"10.1.2.3", true},
        {"outro.exemplo", false}, {"10.1.2.4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        RawClient client(server->Port());
        ClientTls tls;
        tls.caFile = files.caFile;
        tls.host = c.host;
        EXPECT_EQ(client.Handshake(tls), c.trusted) << client.LastError();
    }
}

} // namespace
} // namespace standintest
