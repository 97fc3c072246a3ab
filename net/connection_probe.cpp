#include "net/connection_probe.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <charconv>
#include <memory>
#include <new>
#include <string_view>

#include "net/curl_transfer.h"
#include "base/exchange_record.h"
#include "net/http_failures.h"
#include "net/http_text.h"
#include "net/tls_setup.h"

namespace net {
namespace {

using std::chrono::milliseconds;

constexpr long kDefaultHttpsPort = 443;
// What the TCP probe's context callback answers, so that no handshake starts.
constexpr CURLcode kStoppedBeforeHandshake = CURLE_ABORTED_BY_CALLBACK;

// The set-up every probe shares. The server's certificate is not required:
// a probe reports what it shows, and the certificate facts say whether it
// would be accepted. Nothing for libcurl to read: the TLS context callback
// hands the context its store.
CurlSetup ProbeSetup(const ProbeSettings& settings, curl_ssl_ctx_callback tlsContext, void* tlsContextData)
{
    return {.connectTimeout = settings.connectTimeout,
            .requireCertificate = false,
            .caFile = nullptr,
            .tlsContext = tlsContext,
            .tlsContextData = tlsContextData};
}

TrustStore TrustOf(const ProbeSettings& settings) { return settings.trust ? *settings.trust : TrustStore::System(); }

bool IsIpAddress(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// As a client checking the host would: a name against the certificate's DNS
// names (wildcards included), an IP address against its IP addresses.
bool IssuedFor(X509* certificate, const std::string& host)
{
    if (IsIpAddress(host)) return X509_check_ip_asc(certificate, host.c_str(), 0) == 1;
    return X509_check_host(certificate, host.data(), host.size(), 0, nullptr) == 1;
}

base::ChainCheck ChainCheckOf(long verifyResult)
{
    switch (verifyResult) {
    case X509_V_OK: return base::ChainCheck::Passed;
    case X509_V_ERR_CERT_HAS_EXPIRED: return base::ChainCheck::Expired;
    case X509_V_ERR_CERT_NOT_YET_VALID: return base::ChainCheck::NotYetValid;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
    case X509_V_ERR_CERT_REJECTED: return base::ChainCheck::NoTrustedIssuer;
    default: return base::ChainCheck::Failed;
    }
}

// When the TCP probe's first socket was made, and when the connection was
// ready for the handshake. Timed here rather than read from libcurl's
// timers, which leave the connect time unset when the set-up stops there.
struct ConnectionTiming {
    std::optional<std::chrono::steady_clock::time_point> started, ready;

    static int OnSocket(void* self, curl_socket_t, curlsocktype) noexcept
    {
        auto* timing = static_cast<ConnectionTiming*>(self);
        if (!timing->started) timing->started = std::chrono::steady_clock::now();
        return CURL_SOCKOPT_OK;
    }
    static CURLcode StopBeforeHandshake(CURL*, void*, void* self) noexcept
    {
        static_cast<ConnectionTiming*>(self)->ready = std::chrono::steady_clock::now();
        return kStoppedBeforeHandshake;
    }
};

// A TLS handshake offering one version, which notes at its end what the
// server showed. The TLS set-up pins the version and notes the session and
// the certificate in a record; this adds the check of the chain and of the
// host name.
class HandshakeProbe {
public:
    HandshakeProbe(const std::string& url, tls::Version version, const ProbeSettings& settings)
        : url_(url), settings_(settings), host_(TargetOf(url).host),
          tls_(OnlyTlsVersion{tls::RowOf(version).protocolNumber}, TrustOf(settings), &record_)
    {
    }
    HandshakeProbe(const HandshakeProbe&) = delete;
    HandshakeProbe& operator=(const HandshakeProbe&) = delete;

    TlsProbe Run()
    {
        const CurlTransfer curl(url_, ProbeSetup(settings_, &HandshakeProbe::ConfigureContext, this));
        curl.Set(CURLOPT_CONNECT_ONLY, 1L);
        const CURLcode result = curl.Run(settings_.abort);
        TlsProbe probe;
        probe.accepted = result == CURLE_OK && certificate_.has_value();
        if (!probe.accepted) {
            probe.error = result == CURLE_OK ? "the handshake ended without a certificate" : curl.ErrorText(result);
            return probe;
        }
        probe.version = record_.tlsVersion;
        probe.cipher = record_.cipher;
        probe.certificate = std::move(certificate_);
        probe.certificate->subject = record_.certSubject;
        probe.certificate->issuer = record_.certIssuer;
        probe.certificate->notAfter = record_.certNotAfter;
        return probe;
    }

private:
    static int ProbeIndex()
    {
        // One slot on every context, taken once for the process.
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    static CURLcode ConfigureContext(CURL* easy, void* sslContext, void* self) noexcept
    {
        auto* probe = static_cast<HandshakeProbe*>(self);
        if (const CURLcode result = TlsSetup::ConfigureContext(easy, sslContext, &probe->tls_); result != CURLE_OK)
            return result;
        auto* ctx = static_cast<SSL_CTX*>(sslContext);
        if (ProbeIndex() < 0 || SSL_CTX_set_ex_data(ctx, ProbeIndex(), probe) != 1) return CURLE_OUT_OF_MEMORY;
        SSL_CTX_set_info_callback(ctx, &HandshakeProbe::OnInfo);
        return CURLE_OK;
    }

    static void OnInfo(const SSL* ssl, int where, int) noexcept
    {
        if (!(where & SSL_CB_HANDSHAKE_DONE)) return;
        auto* probe = static_cast<HandshakeProbe*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), ProbeIndex()));
        if (!probe) return;
        try {
            base::CertificateFacts facts;
            const long result = SSL_get_verify_result(ssl);
            facts.chain = ChainCheckOf(result);
            facts.chainText = X509_verify_cert_error_string(result);
            X509* certificate = SSL_get0_peer_certificate(ssl);
            facts.hostMatches = certificate && IssuedFor(certificate, probe->host_);
            if (certificate) probe->certificate_ = std::move(facts);
        } catch (...) {
            // Out of memory: the probe reports the handshake as not completed.
        }
    }

    const std::string& url_;
    const ProbeSettings& settings_;
    std::string host_;
    base::ExchangeRecord record_;
    TlsSetup tls_;
    std::optional<base::CertificateFacts> certificate_;
};

// A GET that keeps the final response's status, Date header and the start
// of its body.
class GetProbe {
public:
    GetProbe(const std::string& url, tls::Version version, const ProbeSettings& settings)
        : url_(url), settings_(settings), tls_(OnlyTlsVersion{tls::RowOf(version).protocolNumber}, TrustOf(settings))
    {
    }
    GetProbe(const GetProbe&) = delete;
    GetProbe& operator=(const GetProbe&) = delete;

    HttpProbe Run()
    {
        CurlSetup setup = ProbeSetup(settings_, &TlsSetup::ConfigureContext, &tls_);
        setup.followRedirections = true;
        const CurlTransfer curl(url_, setup);
        curl.Set(CURLOPT_HTTPGET, 1L);
        curl.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.transferTimeout.count()));
        curl.Set(CURLOPT_HEADERFUNCTION, &GetProbe::OnHeader);
        curl.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
        curl.Set(CURLOPT_WRITEFUNCTION, &GetProbe::OnWrite);
        curl.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
        const CURLcode result = curl.Run(settings_.abort);
        if (failure_) std::rethrow_exception(failure_);
        probe_.answered = result == CURLE_OK;
        if (!probe_.answered) probe_.error = curl.ErrorText(result);
        return std::move(probe_);
    }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self) noexcept
    {
        auto* probe = static_cast<GetProbe*>(self);
        try {
            probe->HeaderLine(ReadHeadLine(std::string_view(data, size * count)));
        } catch (...) {
            probe->failure_ = std::current_exception();
            return 0;
        }
        return size * count;
    }

    void HeaderLine(const HeadLine& head)
    {
        if (head.kind == HeadLine::Kind::Status) {
            // A new response: a redirection's, an interim one, or the final one.
            probe_.status = head.status;
            probe_.date.reset();
            probe_.serverTime.reset();
            probe_.body.clear();
            return;
        }
        if (head.kind == HeadLine::Kind::Field && text::EqualsIgnoringCase(head.name, "Date")) {
            probe_.dateReceivedAt = std::chrono::system_clock::now();
            probe_.date = std::string(head.value);
            if (const time_t seconds = curl_getdate(probe_.date->c_str(), nullptr); seconds != -1)
                probe_.serverTime = std::chrono::system_clock::from_time_t(seconds);
        }
    }

    static size_t OnWrite(char* data, size_t size, size_t count, void* self) noexcept
    {
        auto* probe = static_cast<GetProbe*>(self);
        std::string& body = probe->probe_.body;
        try {
            body.append(data, std::min(size * count, kMaxProbeBodyBytes - body.size()));
        } catch (...) {
            probe->failure_ = std::current_exception();
            return 0;
        }
        return size * count;  // the rest is read and let go
    }

    const std::string& url_;
    const ProbeSettings& settings_;
    TlsSetup tls_;
    HttpProbe probe_;
    std::exception_ptr failure_;
};

} // namespace

ProbeTarget TargetOf(const std::string& url)
{
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), curl_url_cleanup);
    if (!parsed) throw std::bad_alloc();
    if (const CURLUcode error = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); error != CURLUE_OK)
        throw SendingFailure(CURLE_URL_MALFORMAT, curl_url_strerror(error));
    ProbeTarget target;
    char* text = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
        const std::unique_ptr<char, decltype(&curl_free)> owned(text, curl_free);
        target.host = text;
    }
    if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']')
        target.host = target.host.substr(1, target.host.size() - 2);
    text = nullptr;
    long port = kDefaultHttpsPort;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK && text) {
        const std::unique_ptr<char, decltype(&curl_free)> owned(text, curl_free);
        std::from_chars(text, text + std::char_traits<char>::length(text), port);
    }
    target.port = static_cast<int>(port);
    return target;
}

base::TcpProbe ProbeTcp(const std::string& url, const ProbeSettings& settings)
{
    ConnectionTiming timing;
    // The context callback is called once the connection (or the proxy's
    // tunnel) is up, before the first byte of the handshake.
    const CurlTransfer curl(url, ProbeSetup(settings, &ConnectionTiming::StopBeforeHandshake, &timing));
    curl.Set(CURLOPT_CONNECT_ONLY, 1L);
    curl.Set(CURLOPT_SOCKOPTFUNCTION, &ConnectionTiming::OnSocket);
    curl.Set(CURLOPT_SOCKOPTDATA, static_cast<void*>(&timing));
    const CURLcode result = curl.Run(settings.abort);

    base::TcpProbe probe;
    probe.connected = result == kStoppedBeforeHandshake && timing.ready;
    if (!probe.connected) {
        probe.error = curl.ErrorText(result);
        return probe;
    }
    if (timing.started) probe.time = std::chrono::round<milliseconds>(*timing.ready - *timing.started);
    char* ip = nullptr;
    long port = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_PRIMARY_IP, &ip);
    curl_easy_getinfo(curl.get(), CURLINFO_PRIMARY_PORT, &port);
    const std::string address = ip ? ip : "";
    probe.peer = (address.find(':') == std::string::npos ? address : "[" + address + "]") + ":" + std::to_string(port);
    return probe;
}

TlsProbe ProbeTls(const std::string& url, tls::Version version, const ProbeSettings& settings)
{
    return HandshakeProbe(url, version, settings).Run();
}

HttpProbe ProbeGet(const std::string& url, tls::Version version, const ProbeSettings& settings)
{
    return GetProbe(url, version, settings).Run();
}

} // namespace net
