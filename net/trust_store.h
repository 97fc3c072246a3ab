// The certificates a client trusts when it checks the server: one
// reference-counted OpenSSL store.
#pragma once

#include <openssl/x509_vfy.h>

#include <string>

namespace net {

class TrustStore {
public:
    // The system's trust store (libcurl's built-in CA bundle and folder). It
    // is read once per process and every copy shares it: reading the bundle
    // costs ten times a loopback handshake. Throws the exchange's sending
    // error when the bundle cannot be read.
    static TrustStore System();
    // The certificates of one PEM file alone (a stand-in service's private
    // CA), read now. Throws the sending error libcurl gives for a CA file it
    // cannot use.
    static TrustStore FromFile(const std::string& caFile);

    TrustStore(const TrustStore& other);
    TrustStore& operator=(const TrustStore& other);
    ~TrustStore();

    X509_STORE* get() const { return store_; }

private:
    explicit TrustStore(X509_STORE* adopted) : store_(adopted) {}
    static TrustStore Load(const char* file, const char* folder);

    X509_STORE* store_;
};

// A test's CA file is handed to libcurl, which reads it once the
// ClientHello is out, while the server works on its answer, as it does for
// any client given one. Only whether it can be read is checked beforehand,
// so that a missing file still fails before connecting, with libcurl's text.
void CheckCaFileReadable(const std::string& caFile);

} // namespace net
