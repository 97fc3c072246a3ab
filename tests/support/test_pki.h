// Certificates for tests that talk TLS: a test CA and server certificates,
// made once per test process into a temporary folder removed at exit.
//
//   const auto& pki = testsupport::TestPki::Get();
//   client.Settings().caFile = pki.CaFile().string();
//   TlsServer server({.cert = testsupport::TestCert::Expired});
#pragma once

#include <filesystem>

namespace testsupport {

enum class TestCert {
    Localhost,   // issued by the test CA for localhost and 127.0.0.1
    OtherHost,   // issued by the test CA for another host only (other.invalid)
    Expired,     // issued by the test CA for localhost and 127.0.0.1, expired yesterday
    SelfSigned,  // for localhost and 127.0.0.1, signed by its own key
    NotYetValid, // issued by the test CA for localhost and 127.0.0.1, valid from tomorrow
};

struct CertFiles {
    std::filesystem::path cert;  // PEM certificate
    std::filesystem::path key;   // PEM private key
};

class TestPki {
public:
    // Made on first use; throws std::runtime_error when OpenSSL fails.
    static const TestPki& Get();

    // The test CA's certificate (PEM), for TransportSettings::caFile.
    const std::filesystem::path& CaFile() const { return caFile_; }
    CertFiles Files(TestCert which) const;

private:
    TestPki() = default;
    std::filesystem::path folder_;
    std::filesystem::path caFile_;
};

} // namespace testsupport
