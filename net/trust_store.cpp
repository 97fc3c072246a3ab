#include "net/trust_store.h"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <fstream>
#include <new>
#include <utility>
#include <variant>

#include "net/curl_handles.h"
#include "net/http_failures.h"

namespace net {
namespace {

// libcurl's own wording and code for a CA file it cannot use.
HttpClientError CaFileFailure(const char* path)
{
    base::TransportFacts facts = SetupFacts(base::SetupProblem::CaFileUnreadable);
    facts.caFile = path;
    return SendingFailure(CURLE_SSL_CACERT_BADFILE, std::string("error setting certificate file: ") + path,
                          std::move(facts));
}

} // namespace

TrustStore::TrustStore(const TrustStore& other) : store_(other.store_) { X509_STORE_up_ref(store_); }

TrustStore& TrustStore::operator=(const TrustStore& other)
{
    X509_STORE_up_ref(other.store_);
    X509_STORE_free(store_);
    store_ = other.store_;
    return *this;
}

TrustStore::~TrustStore() { X509_STORE_free(store_); }

TrustStore TrustStore::Load(const char* file, const char* folder)
{
    X509_STORE* store = X509_STORE_new();
    if (!store) throw std::bad_alloc();
    TrustStore owner(store);
    if ((file || folder) && X509_STORE_load_locations(store, file, folder) != 1) {
        ERR_clear_error();
        throw CaFileFailure(file ? file : folder);
    }
    // As libcurl sets up its own stores: a trusted intermediate may end the chain.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    return owner;
}

TrustStore TrustStore::System()
{
    // Loaded on first use, never changed afterwards; a failure is kept too,
    // so that every call reports it the same way.
    static const std::variant<TrustStore, HttpClientError> shared = []()
        -> std::variant<TrustStore, HttpClientError> {
        EnsureCurlInitialised();
        CurlEasy probe(curl_easy_init());
        if (!probe) throw std::bad_alloc();
        // The paths libcurl was built to trust (CURLINFO_CAINFO, CURLINFO_CAPATH).
        char* file = nullptr;
        char* folder = nullptr;
        curl_easy_getinfo(probe.get(), CURLINFO_CAINFO, &file);
        curl_easy_getinfo(probe.get(), CURLINFO_CAPATH, &folder);
        try {
            return Load(file, folder);
        } catch (const HttpClientError& e) {
            return e;
        }
    }();
    if (const auto* failure = std::get_if<HttpClientError>(&shared)) throw *failure;
    return std::get<TrustStore>(shared);
}

TrustStore TrustStore::FromFile(const std::string& caFile) { return Load(caFile.c_str(), nullptr); }

void CheckCaFileReadable(const std::string& caFile)
{
    // A file that cannot be opened, a folder and an empty file all hold no
    // certificate.
    std::ifstream in(caFile, std::ios::binary);
    if (in.peek() == std::ifstream::traits_type::eof()) throw CaFileFailure(caFile.c_str());
}

} // namespace net
