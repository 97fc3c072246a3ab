#include "net/http_transfer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <exception>
#include <optional>
#include <string_view>

#include "base/abort_signal.h"
#include "net/connection_probe.h"
#include "net/curl_handles.h"
#include "net/curl_transfer.h"
#include "net/errors.h"
#include "net/http_failures.h"
#include "net/http_text.h"
#include "net/proxy_environment.h"
#include "net/tls_setup.h"
#include "net/trust_store.h"

namespace net {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Where the exchange stands. A failure is reported by the stage it hit, and
// each stage has its own time-out. The receive time-out bounds the head, and
// then the body, each as a whole: a server that trickles bytes must not hold
// the call for ever.
enum class Stage {
    Connecting,  // name resolution, connection, TLS handshake: libcurl's connect time-out
    Sending,     // the request goes out: the send time-out, from the last progress
    Receiving,   // waiting for the status line and headers: the receive time-out
    Reading,     // the body: the receive time-out
};

// A Location leads to https when it names that scheme, or when it is
// relative and so keeps the scheme of the https address it came from.
bool LeadsToHttps(std::string_view location)
{
    location = TrimHttpSpace(location);
    const auto isAlpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    const auto isSchemeChar = [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    };
    const auto colon = location.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(location[0])) return true;
    const std::string_view scheme = location.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(), isSchemeChar)) return true;
    return text::EqualsIgnoringCase(scheme, "https");
}

// The system store, shared; none when a test names its CA file, which
// libcurl reads.
std::optional<TrustStore> TrustFor(const TransportSettings& settings)
{
    if (settings.caFile.empty()) return TrustStore::System();
    CheckCaFileReadable(settings.caFile);
    return std::nullopt;
}

// An address without the user and password it may carry.
std::string WithoutUserInfo(std::string address)
{
    const auto scheme = address.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = std::min(address.size(), address.find_first_of("/?#", start));
    const auto at = address.rfind('@', end == 0 ? 0 : end - 1);
    if (at != std::string::npos && at >= start && at < end) address.erase(start, at + 1 - start);
    return address;
}

// The proxy libcurl takes from the environment for this address.
base::ProxyUsed ProxyFor(const std::string& url)
{
    try {
        const base::ProxyChoice choice = HttpsProxyFor(TargetOf(url).host);
        if (choice.proxy.empty()) return {};
        return {WithoutUserInfo(choice.proxy), choice.variable};
    } catch (const base::Error&) {
        return {};  // an address libcurl will refuse on its own
    }
}

class Transfer : private TransferWatch {
public:
    explicit Transfer(const HttpRequest& request);
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    HttpResponse Run();

private:
    void Configure();
    void NoteLastHop() noexcept;
    // The stages' time-outs, kept as the driver waits.
    std::optional<Clock::time_point> Deadline() const override;
    void DeadlinePassed() const override;
    [[noreturn]] void MultiFailed(CURLMcode code) const override;
    [[noreturn]] void FailTimedOut() const;
    [[noreturn]] void FailAtStage(int code, const std::string& text) const;
    base::TransportFacts FactsOf(int code) const;
    base::TransportStage ConnectingStage(int code) const;
    void EnterStage(Stage stage);
    HttpResponse Finish(CURLcode result);

    // libcurl callbacks; they must not throw.
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept;
    static int OnSocket(void* self, curl_socket_t, curlsocktype) noexcept;
    static int OnPrerequest(void* self, char*, char*, int, int) noexcept;
    static size_t OnHeader(char* line, size_t size, size_t count, void* self) noexcept;
    static size_t OnWrite(char* data, size_t size, size_t count, void* self) noexcept;
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) noexcept;
    bool HeaderLine(std::string_view line);
    void NoteRequestHead(std::string_view bytes);
    bool EndOfHeaders();

    const HttpRequest& request_;
    base::ProxyUsed proxy_;
    TlsSetup tls_;
    CurlTransfer curl_;
    CurlHeaderList headers_;

    Stage stage_ = Stage::Connecting;
    Clock::time_point stageStart_ = Clock::now();
    Clock::time_point lastActivity_ = Clock::now();  // the request's last progress
    bool posting_;                    // this hop sends the body; a 301, 302 or 303 turns it into a GET
    curl_off_t bodySent_ = 0;         // bytes of the body sent on this hop

    // The response being received; the last one is the result.
    int status_ = 0;
    std::string reason_;
    std::string contentType_;
    std::optional<std::string> location_;
    std::optional<unsigned long long> declaredLength_;
    bool final_ = false;            // complete headers, and not a redirection libcurl follows
    // Status 300 or above: the call fails with it. Its body is read only for
    // the fault's reason and the record; whatever becomes of it changes nothing.
    bool failsByStatus_ = false;
    bool tooLarge_ = false;
    std::exception_ptr callbackError_;
    std::string body_;
    std::string requestHeadLeft_;   // a line of a request's head not yet complete, for the record
};

Transfer::Transfer(const HttpRequest& request)
    : request_(request), proxy_(ProxyFor(request.url)),
      tls_(request.protocols, TrustFor(request.settings), request.record),
      // A test's own CA file is read by libcurl, as any client reads one;
      // otherwise the TLS set-up hands the context the shared store.
      curl_(request.url, {.connectTimeout = request.settings.connectTimeout,
                          .requireCertificate = true,
                          .caFile = request.settings.caFile.empty() ? nullptr : request.settings.caFile.c_str(),
                          .tlsContext = &TlsSetup::ConfigureContext,
                          .tlsContextData = &tls_,
                          .followRedirections = true}),
      posting_(request.body != nullptr)
{
    Configure();
}

void Transfer::Configure()
{
    // An in-memory cookie jar that ends with this handle.
    curl_.Set(CURLOPT_COOKIEFILE, "");
    // A transfer given up while the name is still being resolved (an abort,
    // the connect time-out) leaves the resolver's thread to finish on its
    // own, rather than waiting for the system's resolver to give up.
    curl_.Set(CURLOPT_QUICK_EXIT, 1L);

    for (const std::string& line : request_.headers) headers_.Append(line.c_str());
    // libcurl would add "Expect: 100-continue" to a larger POST.
    headers_.Append("Expect:");
    curl_.Set(CURLOPT_HTTPHEADER, headers_.get());

    if (request_.body) {
        // Given whole, a body of up to 64 KiB goes out in the same write as
        // the head (one TLS record, one wake-up of the server), as any
        // libcurl POST sends it; libcurl sends it again after a 307 or 308.
        // Its progress tells how much of the body has gone out.
        curl_.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_.body->size()));
        curl_.Set(CURLOPT_POSTFIELDS, request_.body->data());
        curl_.Set(CURLOPT_NOPROGRESS, 0L);
        curl_.Set(CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
        curl_.Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    } else {
        curl_.Set(CURLOPT_HTTPGET, 1L);
    }
    curl_.Set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    curl_.Set(CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    curl_.Set(CURLOPT_SOCKOPTFUNCTION, &Transfer::OnSocket);
    curl_.Set(CURLOPT_SOCKOPTDATA, static_cast<void*>(this));
    curl_.Set(CURLOPT_PREREQFUNCTION, &Transfer::OnPrerequest);
    curl_.Set(CURLOPT_PREREQDATA, static_cast<void*>(this));

    if (request_.record) {
        // libcurl shows the head of each request as it goes out only to a
        // debug callback, and only in verbose mode.
        curl_.Set(CURLOPT_DEBUGFUNCTION, &Transfer::OnDebug);
        curl_.Set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
        curl_.Set(CURLOPT_VERBOSE, 1L);
    }
}

HttpResponse Transfer::Run()
{
    CURLcode result = CURLE_OK;
    try {
        lastActivity_ = Clock::now();
        result = curl_.Run(request_.abort, *this);
    } catch (...) {
        NoteLastHop();
        throw;
    }
    NoteLastHop();
    return Finish(result);
}

// Where the transfer ended, for the record: the last hop's address and
// method, and what arrived of the final response's body. Without memory
// the record stays as it was.
void Transfer::NoteLastHop() noexcept
{
    base::ExchangeRecord* record = request_.record;
    if (!record) return;
    try {
        char* text = nullptr;
        if (curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text) record->url = text;
        if (curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_METHOD, &text) == CURLE_OK && text)
            record->method = text;
        record->responseBody = body_;
    } catch (...) {
    }
}

std::optional<Clock::time_point> Transfer::Deadline() const
{
    switch (stage_) {
    case Stage::Connecting: return std::nullopt;  // libcurl keeps the connect time-out
    case Stage::Sending: return lastActivity_ + request_.settings.sendTimeout;
    case Stage::Receiving:
    case Stage::Reading: return stageStart_ + request_.settings.receiveTimeout;
    }
    return std::nullopt;
}

void Transfer::DeadlinePassed() const
{
    if (failsByStatus_) return;  // the record keeps what arrived of the body
    FailTimedOut();
}

void Transfer::MultiFailed(CURLMcode code) const { FailAtStage(code, curl_multi_strerror(code)); }

void Transfer::FailTimedOut() const
{
    const auto ms = [](milliseconds t) { return std::to_string(t.count()) + " milliseconds"; };
    base::TransportFacts facts = FactsOf(CURLE_OPERATION_TIMEDOUT);
    facts.waited = stage_ == Stage::Sending ? request_.settings.sendTimeout : request_.settings.receiveTimeout;
    switch (stage_) {
    case Stage::Sending:
        throw SendingFailure(CURLE_OPERATION_TIMEDOUT,
                             "Timed out: the request could not be sent within " + ms(request_.settings.sendTimeout),
                             facts);
    case Stage::Receiving:
        throw ReceivingFailure(CURLE_OPERATION_TIMEDOUT,
                               "Timed out: no reply within " + ms(request_.settings.receiveTimeout), facts);
    case Stage::Reading:
    case Stage::Connecting:
        break;
    }
    throw ReadingFailure(CURLE_OPERATION_TIMEDOUT,
                         "Timed out: the reply was not complete within " + ms(request_.settings.receiveTimeout),
                         facts);
}

// A stage's time-out runs from the moment it is entered.
void Transfer::EnterStage(Stage stage)
{
    if (stage == stage_) return;
    stage_ = stage;
    stageStart_ = Clock::now();
}

void Transfer::FailAtStage(int code, const std::string& text) const
{
    const base::TransportFacts facts = FactsOf(code);
    switch (stage_) {
    case Stage::Connecting:
    case Stage::Sending: throw SendingFailure(code, text, facts);
    case Stage::Receiving: throw ReceivingFailure(code, text, facts);
    case Stage::Reading: break;
    }
    throw ReadingFailure(code, text, facts);
}

// What is known of a failure with this libcurl code at the current stage.
base::TransportFacts Transfer::FactsOf(int code) const
{
    base::TransportFacts facts;
    facts.curlCode = code;
    facts.timedOut = code == CURLE_OPERATION_TIMEDOUT;
    facts.proxy = proxy_;
    facts.address = request_.url;
    char* url = nullptr;
    if (curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) facts.address = url;
    try {
        const ProbeTarget target = TargetOf(facts.address);
        facts.host = target.host;
        facts.port = target.port;
    } catch (const base::Error&) {
        // An address libcurl could not read either: no host to name.
    }
    switch (stage_) {
    case Stage::Connecting: facts.stage = ConnectingStage(code); break;
    case Stage::Sending: facts.stage = base::TransportStage::Send; break;
    case Stage::Receiving:
    case Stage::Reading: facts.stage = base::TransportStage::Receive; break;
    }
    if (facts.stage == base::TransportStage::Setup) {
        facts.setup = code == CURLE_SSL_CACERT_BADFILE ? base::SetupProblem::CaFileUnreadable : base::SetupProblem::TlsLibrary;
        if (facts.setup == base::SetupProblem::CaFileUnreadable) facts.caFile = request_.settings.caFile;
    }
    facts.versionRefused = facts.stage == base::TransportStage::TlsHandshake && tls_.VersionAlert();
    facts.httpStatus = status_;
    facts.contentType = contentType_;
    return facts;
}

// Which part of setting up the connection failed. Through a proxy, a
// failure before its tunnel was open is the proxy's, whatever libcurl calls it.
base::TransportStage Transfer::ConnectingStage(int code) const
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY: return base::TransportStage::Proxy;
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_NOT_BUILT_IN:
    case CURLE_FAILED_INIT: return base::TransportStage::Setup;
    case CURLE_PEER_FAILED_VERIFICATION: return base::TransportStage::CertificateCheck;
    default: break;
    }
    if (!proxy_.address.empty()) {
        long tunnel = 0;
        curl_easy_getinfo(curl_.get(), CURLINFO_HTTP_CONNECTCODE, &tunnel);
        if (tunnel != 200) return base::TransportStage::Proxy;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST: return base::TransportStage::NameResolution;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: return base::TransportStage::TlsHandshake;
    default: break;
    }
    return base::TransportStage::Connect;
}

HttpResponse Transfer::Finish(CURLcode result)
{
    if (callbackError_) std::rethrow_exception(callbackError_);
    // The version check fails the handshake as a certificate failure would;
    // it is none, and says so.
    if (const auto& refusal = tls_.VersionRefusal()) {
        base::TransportFacts facts = FactsOf(CURLE_SSL_CONNECT_ERROR);
        facts.stage = base::TransportStage::TlsHandshake;
        facts.versionRefused = true;
        throw SendingFailure(CURLE_SSL_CONNECT_ERROR, *refusal, std::move(facts));
    }
    if (tooLarge_) {
        base::TransportFacts facts = FactsOf(CURLE_FILESIZE_EXCEEDED);
        facts.reply = base::ReplyProblem::TooLarge;
        throw ReadingFailure(CURLE_FILESIZE_EXCEEDED,
                             "The reply is larger than the " + std::to_string(kMaxReplyBytes) + " bytes accepted",
                             std::move(facts));
    }
    if (result != CURLE_OK && !failsByStatus_) {
        // libcurl's own text for a header line longer than it holds is
        // "Out of memory"; nothing else runs out while a head is read.
        if (result == CURLE_OUT_OF_MEMORY && stage_ == Stage::Receiving) {
            base::TransportFacts facts = FactsOf(result);
            facts.reply = base::ReplyProblem::HeaderTooLong;
            throw ReceivingFailure(result, kHeaderLineTooLong, std::move(facts));
        }
        if (result == CURLE_PEER_FAILED_VERIFICATION) {
            // The error keeps its one text; the record says what was wrong.
            if (request_.record) request_.record->certificateProblem = curl_.Detail();
            base::TransportFacts facts = FactsOf(result);
            facts.stage = base::TransportStage::CertificateCheck;
            // A chain the check accepted was refused for the host's name.
            facts.certificate = tls_.ChainProblem() == base::CertificateProblem::None ? base::CertificateProblem::OtherName
                                                                                : tls_.ChainProblem();
            throw CertificateError("Server Certificate not accepted", std::move(facts));
        }
        if (result == CURLE_TOO_MANY_REDIRECTS) {
            base::TransportFacts facts = FactsOf(result);
            facts.reply = base::ReplyProblem::TooManyRedirections;
            throw HttpRequestError(
                "Maximum number of redirections (" + std::to_string(kMaxRedirections) + ") exceeded",
                std::move(facts));
        }
        FailAtStage(result, curl_.ErrorText(result));
    }

    HttpResponse response;
    response.status = status_;
    response.reason = std::move(reason_);
    response.contentType = std::move(contentType_);
    response.body = std::move(body_);
    response.url = request_.url;
    char* url = nullptr;
    if (curl_easy_getinfo(curl_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) response.url = url;
    response.proxy = proxy_;
    return response;
}

// Called as libcurl goes along; `uploaded` is what has been sent of this
// hop's body.
int Transfer::OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    if (t->stage_ != Stage::Sending || uploaded <= t->bodySent_) return 0;
    t->bodySent_ = uploaded;
    t->lastActivity_ = Clock::now();
    if (static_cast<std::size_t>(uploaded) >= t->request_.body->size()) t->EnterStage(Stage::Receiving);
    return 0;
}

// A socket is made for a new connection: libcurl's connect time-out governs
// until the connection is ready.
int Transfer::OnSocket(void* self, curl_socket_t, curlsocktype) noexcept
{
    static_cast<Transfer*>(self)->EnterStage(Stage::Connecting);
    return CURL_SOCKOPT_OK;
}

// A connection is ready (new or kept from the hop before) and the request
// is about to go out.
int Transfer::OnPrerequest(void* self, char*, char*, int, int) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    t->EnterStage(t->posting_ && !t->request_.body->empty() ? Stage::Sending : Stage::Receiving);
    t->lastActivity_ = Clock::now();
    t->bodySent_ = 0;
    return CURL_PREREQFUNC_OK;
}

size_t Transfer::OnHeader(char* line, size_t size, size_t count, void* self) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    try {
        return t->HeaderLine(std::string_view(line, size * count)) ? size * count : 0;
    } catch (...) {
        t->callbackError_ = std::current_exception();
        return 0;
    }
}

// One line of a response's head; false stops the transfer.
bool Transfer::HeaderLine(std::string_view line)
{
    const HeadLine head = ReadHeadLine(line);
    if (base::ExchangeRecord* record = request_.record) {
        const std::string_view whole = WithoutLineEnd(line);
        if (!whole.empty()) record->responseHeaders.emplace_back(whole);
        if (head.kind == HeadLine::Kind::Status) record->statusLine = whole;
    }
    switch (head.kind) {
    case HeadLine::Kind::Status:
        // A new response: an interim one, a redirection, or the final one.
        // An interim response does not restart the wait for the final head.
        EnterStage(Stage::Receiving);
        status_ = head.status;
        reason_ = head.reason;
        contentType_.clear();
        location_.reset();
        declaredLength_.reset();
        final_ = false;
        return true;
    case HeadLine::Kind::End: return EndOfHeaders();
    case HeadLine::Kind::Other: return true;
    case HeadLine::Kind::Field: break;
    }
    if (text::EqualsIgnoringCase(head.name, "Content-Type")) {
        contentType_ = head.value;
    } else if (text::EqualsIgnoringCase(head.name, "Location")) {
        if (!location_) location_ = std::string(head.value);  // libcurl follows the first
    } else if (text::EqualsIgnoringCase(head.name, "Content-Length")) {
        unsigned long long length = 0;
        if (std::from_chars(head.value.data(), head.value.data() + head.value.size(), length).ec == std::errc())
            declaredLength_ = length;
    }
    return true;
}

bool Transfer::EndOfHeaders()
{
    if (status_ >= 100 && status_ < 200) return true;  // interim: the real response follows
    if (status_ >= 300 && status_ < 400 && location_ && LeadsToHttps(*location_)) {
        // libcurl follows it and skips its body.
        if (status_ == 301 || status_ == 302 || status_ == 303) posting_ = false;
        EnterStage(Stage::Reading);
        return true;
    }
    // The final response; a redirection to a plain http address is one too.
    final_ = true;
    if (status_ >= 300) {
        failsByStatus_ = true;
        // A fault's text may be in it.
        EnterStage(Stage::Reading);
        return true;
    }
    if (declaredLength_ && *declaredLength_ > kMaxReplyBytes) {
        tooLarge_ = true;
        return false;
    }
    EnterStage(Stage::Reading);
    return true;
}

size_t Transfer::OnWrite(char* data, size_t size, size_t count, void* self) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    const size_t n = size * count;
    if (!t->final_) return n;  // the body of a response that is not the result
    if (t->body_.size() + n > kMaxReplyBytes) {
        if (t->failsByStatus_) {
            // Kept for the record up to the bound; the status decides the call.
            t->body_.append(data, kMaxReplyBytes - t->body_.size());
            return 0;
        }
        t->tooLarge_ = true;
        return 0;
    }
    try {
        t->body_.append(data, n);
    } catch (...) {
        t->callbackError_ = std::current_exception();
        return 0;
    }
    return n;
}

int Transfer::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self) noexcept
{
    auto* t = static_cast<Transfer*>(self);
    if (type != CURLINFO_HEADER_OUT) return 0;
    try {
        t->NoteRequestHead(std::string_view(data, size));
    } catch (...) {
        t->callbackError_ = std::current_exception();
    }
    return 0;
}

// The lines of a request's head, as they go out; a piece may end inside a
// line.
void Transfer::NoteRequestHead(std::string_view bytes)
{
    std::vector<std::string>& lines = request_.record->requestHeaders;
    for (std::size_t end; (end = bytes.find('\n')) != std::string_view::npos; bytes.remove_prefix(end + 1)) {
        requestHeadLeft_.append(bytes.substr(0, end + 1));
        const std::string_view line = WithoutLineEnd(requestHeadLeft_);
        if (!line.empty()) lines.emplace_back(line);
        requestHeadLeft_.clear();
    }
    requestHeadLeft_.append(bytes);
}

} // namespace

HttpResponse PerformHttp(const HttpRequest& request) { return Transfer(request).Run(); }

} // namespace net
