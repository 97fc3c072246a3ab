#include "standin/https_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "authorizer/endpoints.h"

namespace standin {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using beast::error_code;

// What one read waiting for a request asks for: small, so an idle
// connection holds little.
constexpr std::size_t kFirstRead = 2048;
// A TLS close that the client does not answer is not waited for longer.
constexpr std::chrono::milliseconds kCloseLimit{1000};
// Descriptors left for what else the process opens (ledger, records,
// certificates) when the cap on connections comes from their limit.
constexpr std::size_t kOtherDescriptors = 64;
// What a connection after its handshake may hold, for the cap that comes
// from memory: TLS buffers and state, a request's buffer.
constexpr std::size_t kConnectionBytes = 96 << 10;
// A body larger than this is handled on the pool for large ones: reading
// it may take long, and no other connection waits for it there.
constexpr std::size_t kHandledInPlace = 64 << 10;
// Memory goes back to the system once the connections open have fallen to
// half of a peak of at least this many, or to none after more than one.
constexpr std::size_t kTrimAfter = 64;

class Connection;

// What the connections share; outlives every one of them.
struct Shared {
    Shared(ServerSettings s, asio::ssl::context t, CallHandler& h)
        : settings(std::move(s)), tls(std::move(t)), handler(h)
    {
    }

    enum class Admission { Admitted, Stopping, Refused };
    // Stopping or Refused: the connection is dropped unserved.
    Admission Enroll(const std::shared_ptr<Connection>& connection, const asio::ip::address& address);
    void Forget(const Connection* connection, const asio::ip::address& address);

    ServerSettings settings;
    asio::ssl::context tls;
    CallHandler& handler;
    // Where large bodies are handled.
    std::unique_ptr<asio::thread_pool> large;
    std::string ownAddress; // the service's address on this server

    std::mutex mutex;
    std::condition_variable drained;  // told when the last connection has gone
    int trimming = 0;                  // trims under way of what connections that went held
    // Set under the mutex; read without it where a stale value only costs
    // one more keep-alive.
    std::atomic<bool> stopping{false};
    std::unordered_map<const Connection*, std::weak_ptr<Connection>> live;
    std::map<asio::ip::address, std::size_t> fromAddress;
    std::uint64_t refused = 0;
    std::size_t peakSinceTrim = 0;
    std::size_t maxConnections = 0;
    std::size_t maxPerAddress = 0;
};

bool IsParseError(const error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_method).category() &&
           ec != http::error::end_of_stream && ec != http::error::partial_message;
}

// A Host field fit to stand in an address: a name or address and a port.
bool IsPlainHost(std::string_view host)
{
    if (host.empty() || host.size() > 255) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':' || c == '[' || c == ']';
    });
}

// One client's connection, served by one thread: handshake, then
// requests one after another until either side closes or a limit is hit.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Shared& shared)
        : shared_(shared), socket_(std::move(socket)), timer_(socket_.get_executor())
    {
        error_code unknown;
        address_ = socket_.remote_endpoint(unknown).address();
    }
    ~Connection() { shared_.Forget(this, address_); }

    void Start()
    {
        if (shared_.Enroll(shared_from_this(), address_) != Shared::Admission::Admitted) return Drop();
        asio::dispatch(timer_.get_executor(), beast::bind_front_handler(&Connection::WaitForHello, shared_from_this()));
    }

    // Closes it now when it waits for a request; after the call in flight
    // otherwise.
    void Stop()
    {
        asio::dispatch(timer_.get_executor(), [self = shared_from_this()] {
            self->stopping_ = true;
            if (self->phase_ == Phase::Hello) self->socket_.cancel();
            if (self->phase_ == Phase::Handshake || self->phase_ == Phase::Idle)
                beast::get_lowest_layer(*self->stream_).cancel();
        });
    }

private:
    enum class Phase { Hello, Handshake, Idle, Busy, Closing };

    const ServerLimits& Limits() const { return shared_.settings.limits; }
    void Expire(std::chrono::milliseconds limit) { beast::get_lowest_layer(*stream_).expires_after(limit); }

    // Until the client's first bytes, the connection is a bare socket: the
    // TLS stream (its buffers and state, some 80 KiB) is made for a client
    // that has something to say.
    void WaitForHello()
    {
        phase_ = Phase::Hello;
        if (stopping_) return Drop();
        helloBy_ = std::chrono::steady_clock::now() + Limits().headerTimeLimit;
        timer_.expires_at(helloBy_);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            if (!ec && self->phase_ == Phase::Hello) self->socket_.cancel();
        });
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            self->timer_.cancel();
            if (ec || self->stopping_) return self->Drop();
            self->stream_.emplace(std::move(self->socket_), self->shared_.tls);
            self->Handshake();
        });
    }

    void Handshake()
    {
        phase_ = Phase::Handshake;
        // The first bytes and the handshake, both within the head's limit.
        beast::get_lowest_layer(*stream_).expires_at(helloBy_);
        stream_->async_handshake(asio::ssl::stream_base::server,
                                beast::bind_front_handler(&Connection::OnHandshake, shared_from_this()));
    }

    void OnHandshake(error_code ec)
    {
        if (ec) return Drop();
        WaitForRequest();
    }

    void WaitForRequest()
    {
        if (stopping_) return Close();
        if (buffer_.size() > 0) return ReadHead();
        phase_ = Phase::Idle;
        // What the last request grew stays with the connection no longer.
        buffer_.shrink_to_fit();
        Expire(Limits().idleTimeLimit);
        stream_->async_read_some(buffer_.prepare(kFirstRead),
                                beast::bind_front_handler(&Connection::OnFirstBytes, shared_from_this()));
    }

    void OnFirstBytes(error_code ec, std::size_t bytes)
    {
        if (ec) return Drop();
        buffer_.commit(bytes);
        ReadHead();
    }

    void ReadHead()
    {
        phase_ = Phase::Busy;
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(Limits().maxHeaderBytes, UINT32_MAX)));
        parser_->body_limit(Limits().maxBodyBytes);
        Expire(Limits().headerTimeLimit);
        http::async_read_header(*stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Connection::OnHead, shared_from_this()));
    }

    void OnHead(error_code ec, std::size_t)
    {
        received_ = std::chrono::system_clock::now();
        started_ = std::chrono::steady_clock::now();
        const auto& request = parser_->get();
        // Also for a head refused for the body it announces: the fields are in.
        if (shared_.settings.onCall) {
            requestLine_ = std::string(request.method_string()) + " " + std::string(request.target()) + " HTTP/" +
                           std::to_string(request.version() / 10) + "." + std::to_string(request.version() % 10);
            soapAction_ = std::string(request["SOAPAction"]);
        }
        if (ec) return Refused(ec);
        keepAlive_ = request.keep_alive();
        const std::string_view target(request.target().data(), request.target().size());
        const std::string_view path = target.substr(0, target.find('?'));
        const std::string_view query = path.size() < target.size() ? target.substr(path.size() + 1) : "";

        if (path != authorizer::ServicePath)
            return Refuse(http::status::not_found,
                          "Nada neste caminho: o serviço está em " + std::string(authorizer::ServicePath) + "\n");
        if (request.method() == http::verb::get && (query == "wsdl" || query == "WSDL")) return Describe();
        if (request.method() != http::verb::post) {
            response_.set(http::field::allow, "POST");
            return Refuse(http::status::method_not_allowed,
                          "O serviço atende POST; a sua descrição está em GET ?wsdl\n");
        }
        const auto expect = request[http::field::expect];
        if (beast::iequals(expect, "100-continue")) {
            // Many SOAP clients wait for this before they send the body.
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            Expire(Limits().bodyTimeLimit);
            http::async_write(*stream_, *interim,
                              [self = shared_from_this(), interim](error_code ec, std::size_t) {
                                  if (ec) return self->Drop();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody()
    {
        Expire(Limits().bodyTimeLimit);
        http::async_read(*stream_, buffer_, *parser_, beast::bind_front_handler(&Connection::OnBody, shared_from_this()));
    }

    void OnBody(error_code ec, std::size_t)
    {
        if (ec) return Refused(ec);
        beast::get_lowest_layer(*stream_).expires_never();
        // The request, passwords and all, is not kept past the handler.
        std::string body = std::move(parser_->get().body());
        parser_.reset();
        if (body.size() <= kHandledInPlace) return Handled(Handle(shared_.handler, body));
        asio::post(*shared_.large, [self = shared_from_this(), body = std::move(body)]() mutable {
            std::optional<HandledCall> call = Handle(self->shared_.handler, body);
            body = {};
            asio::post(self->timer_.get_executor(),
                       [self, call = std::move(call)]() mutable { self->Handled(std::move(call)); });
        });
    }

    // None when the handler threw.
    static std::optional<HandledCall> Handle(CallHandler& handler, std::string_view body)
    {
        try {
            return handler.Handle(body);
        } catch (...) {
            return std::nullopt;
        }
    }

    void Handled(std::optional<HandledCall> call)
    {
        if (call) {
            call_ = std::move(*call);
        } else {
            call_ = {};
            call_.answer.status = 500;
            call_.answer.contentType = "text/plain; charset=utf-8";
            call_.answer.body = "Erro interno do autorizador local\n";
            call_.summary.result = "erro interno";
            keepAlive_ = false;
        }
        if (call_.answer.delay.count() > 0) {
            timer_.expires_after(call_.answer.delay);
            timer_.async_wait([self = shared_from_this()](error_code) { self->Answer(); });
            return;
        }
        Answer();
    }

    void Answer()
    {
        if (call_.answer.kind == HttpAnswer::Kind::CloseConnection) {
            Report(false);
            return Drop();
        }
        const int status = call_.answer.status;
        response_.result(status >= 100 && status <= 999 ? static_cast<unsigned>(status) : 500u);
        response_.set(http::field::content_type, call_.answer.contentType);
        response_.body() = std::move(call_.answer.body);
        Send(true);
    }

    void Describe()
    {
        const std::string host(parser_->get()[http::field::host]);
        const std::string address =
            IsPlainHost(host) ? "https://" + host + std::string(authorizer::ServicePath) : shared_.ownAddress;
        try {
            response_.body() = shared_.settings.describe ? shared_.settings.describe(address) : std::string();
        } catch (...) {
            return Refuse(http::status::internal_server_error, "A descrição do serviço não pôde ser feita\n");
        }
        response_.result(http::status::ok);
        response_.set(http::field::content_type, "text/xml; charset=utf-8");
        // A body sent with the GET is not read: the connection cannot go on.
        keepAlive_ = keepAlive_ && parser_->is_done();
        Send(false);
    }

    // The request was not read whole: an answer when it broke a rule, a
    // plain close when the client went away or took too long.
    void Refused(const error_code& ec)
    {
        if (ec == http::error::body_limit) {
            call_ = {};
            call_.summary.result = "413";
            return Refuse(http::status::payload_too_large,
                          "Pedido grande demais: o limite é de " + std::to_string(Limits().maxBodyBytes) + " bytes\n",
                          true);
        }
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
            return Refuse(http::status::request_header_fields_too_large, "Cabeçalhos grandes demais\n");
        if (IsParseError(ec)) return Refuse(http::status::bad_request, "Pedido HTTP mal formado\n");
        Drop();
    }

    // Answers with a short text and closes: what is left of the request is
    // not read.
    void Refuse(http::status status, std::string text, bool isCall = false)
    {
        keepAlive_ = false;
        response_.result(status);
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        response_.body() = std::move(text);
        Send(isCall);
    }

    void Send(bool isCall)
    {
        phase_ = Phase::Busy;
        response_.version(11);
        // A call answered while the server stops says it is the last.
        response_.keep_alive(keepAlive_ && !stopping_ && !shared_.stopping.load(std::memory_order_relaxed));
        response_.prepare_payload();
        Expire(Limits().bodyTimeLimit);
        http::async_write(*stream_, response_,
                          [self = shared_from_this(), isCall](error_code ec, std::size_t) {
                              if (isCall) self->Report(true);
                              if (ec) return self->Drop();
                              const bool again = self->response_.keep_alive() && !self->stopping_;
                              self->response_ = {};
                              again ? self->WaitForRequest() : self->Close();
                          });
    }

    void Report(bool answered)
    {
        if (!shared_.settings.onCall) return;
        std::string head;
        if (answered && shared_.settings.keepReplyHead) {
            std::ostringstream text;
            text << response_.base();
            head = std::move(text).str();
        }
        const ServedCall served{received_,
                                std::chrono::steady_clock::now() - started_,
                                call_.summary,
                                requestLine_,
                                soapAction_,
                                head,
                                answered ? std::string_view(response_.body()) : std::string_view(),
                                answered};
        try {
            shared_.settings.onCall(served);
        } catch (...) {
            // The log's trouble is not the client's: the call stands.
        }
        call_ = {};
    }

    // A TLS close, waited for a moment, then the socket.
    void Close()
    {
        phase_ = Phase::Closing;
        Expire(std::min(kCloseLimit, Limits().headerTimeLimit));
        stream_->async_shutdown([self = shared_from_this()](error_code) { self->Drop(); });
    }

    void Drop()
    {
        phase_ = Phase::Closing;
        error_code ignored;
        auto& socket = stream_ ? beast::get_lowest_layer(*stream_).socket() : socket_;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
    }

    Shared& shared_;
    tcp::socket socket_; // until the first bytes; then within stream_
    std::optional<beast::ssl_stream<beast::tcp_stream>> stream_;
    asio::ip::address address_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
    HandledCall call_;
    std::string requestLine_;
    std::string soapAction_;
    std::chrono::system_clock::time_point received_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point helloBy_;
    Phase phase_ = Phase::Hello;
    bool keepAlive_ = false;
    bool stopping_ = false;
};

Shared::Admission Shared::Enroll(const std::shared_ptr<Connection>& connection, const asio::ip::address& address)
{
    std::optional<RefusedConnection> told;
    {
        const std::lock_guard lock(mutex);
        if (stopping) return Admission::Stopping;
        std::size_t& fromThere = fromAddress[address];
        const bool full = live.size() >= maxConnections;
        if (full || fromThere >= maxPerAddress) {
            if (fromThere == 0) fromAddress.erase(address);
            ++refused;
            // Told at each power of two: a flood makes a few lines.
            if ((refused & (refused - 1)) == 0)
                told = RefusedConnection{address.to_string(), !full, full ? maxConnections : maxPerAddress, refused};
        } else {
            live.emplace(connection.get(), connection);
            ++fromThere;
            peakSinceTrim = std::max(peakSinceTrim, live.size());
            return Admission::Admitted;
        }
    }
    if (told && settings.onRefused) {
        try {
            settings.onRefused(*told);
        } catch (...) {
            // The log's trouble is not the server's.
        }
    }
    return Admission::Refused;
}

void Shared::Forget(const Connection* connection, const asio::ip::address& address)
{
    bool trim = false;
    {
        const std::lock_guard lock(mutex);
        if (!live.erase(connection)) return;
        const auto it = fromAddress.find(address);
        if (it != fromAddress.end() && --it->second == 0) fromAddress.erase(it);
        if ((peakSinceTrim >= kTrimAfter && live.size() <= peakSinceTrim / 2) || (live.empty() && peakSinceTrim > 1)) {
            trim = true;
            ++trimming;
            peakSinceTrim = live.size();
        }
        if (live.empty() && !trim) drained.notify_all();
    }
    if (!trim) return;
    // What the connections that went held stays with the allocator's
    // arenas otherwise, each thread's kept for the next peak.
    malloc_trim(0);
    const std::lock_guard lock(mutex);
    --trimming;
    if (live.empty() && trimming == 0) drained.notify_all();
}

// The caps not set: the descriptors the process may open, less some for
// its files, and what a quarter of the memory holds; half of it for one
// address.
void SetConnectionCaps(Shared& shared)
{
    const ServerLimits& limits = shared.settings.limits;
    std::size_t cap = limits.maxConnections;
    if (cap == 0) {
        rlimit descriptors{};
        std::size_t byDescriptors = SIZE_MAX;
        if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
            byDescriptors = static_cast<std::size_t>(descriptors.rlim_cur) > 2 * kOtherDescriptors
                                ? static_cast<std::size_t>(descriptors.rlim_cur) - kOtherDescriptors
                                : static_cast<std::size_t>(descriptors.rlim_cur) / 2;
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        std::size_t byMemory = SIZE_MAX;
        if (pages > 0 && pageSize > 0)
            byMemory = static_cast<std::size_t>(pages) / 4 * static_cast<std::size_t>(pageSize) / kConnectionBytes;
        cap = std::max<std::size_t>(1, std::min(byDescriptors, byMemory));
    }
    shared.maxConnections = cap;
    shared.maxPerAddress =
        limits.maxConnectionsPerAddress ? limits.maxConnectionsPerAddress : std::max<std::size_t>(1, cap / 2);
}

// A name stays as given (a certificate carries the name, not what it
// resolved to); an address is written as a URL takes it.
std::string HostOf(const std::string& given, const tcp::endpoint& bound)
{
    error_code notAnAddress;
    asio::ip::make_address(given, notAnAddress);
    if (notAnAddress) return given;
    const asio::ip::address address = bound.address();
    if (address.is_unspecified()) return address.is_v6() ? "[::1]" : "127.0.0.1";
    return address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
}

} // namespace

struct HttpsServer::Impl {
    Impl(ServerSettings settings, asio::ssl::context tls, CallHandler& handler)
        : shared(std::move(settings), std::move(tls), handler), contexts(MakeContexts(shared.settings.threads)),
          acceptor(*contexts.front()), retry(acceptor.get_executor())
    {
        for (auto& c : contexts) guards.push_back(asio::make_work_guard(*c));
        SetConnectionCaps(shared);
        shared.large = std::make_unique<asio::thread_pool>(contexts.size());
        Listen();
        shared.ownAddress = "https://" + host + ":" + std::to_string(port) + std::string(authorizer::ServicePath);
        Accept();
        try {
            for (auto& c : contexts) threads.emplace_back([this, c = c.get()] { Run(*c); });
        } catch (...) {
            for (auto& c : contexts) c->stop();
            for (std::thread& thread : threads) thread.join();
            throw;
        }
    }

    ~Impl()
    {
        {
            const std::lock_guard lock(shared.mutex);
            shared.stopping = true;
        }
        asio::post(acceptor.get_executor(), [this] {
            error_code ignored;
            acceptor.close(ignored);
            retry.cancel();
        });
        std::vector<std::shared_ptr<Connection>> open;
        {
            const std::lock_guard lock(shared.mutex);
            for (const auto& entry : shared.live)
                if (auto connection = entry.second.lock()) open.push_back(std::move(connection));
        }
        for (const auto& connection : open) connection->Stop();
        open.clear();
        {
            std::unique_lock lock(shared.mutex);
            shared.drained.wait_for(lock, shared.settings.limits.drainTimeLimit, [&] { return shared.live.empty(); });
        }
        // What a large body's handling would still answer has no one to go to.
        shared.large->stop();
        shared.large->join();
        for (auto& c : contexts) c->stop();
        for (std::thread& thread : threads) thread.join();
    }

    // One per thread, each connection on one of them: a call's steps never
    // hop threads (one io_context shared by all, a strand per connection,
    // made about half the calls per second in keep-alive). By default half
    // the processors: more threads only wait longer on the locks every call
    // takes (the ledger's, libxml2's, the allocator's), and the clients on
    // this machine get the other half.
    static std::vector<std::unique_ptr<asio::io_context>> MakeContexts(unsigned threads)
    {
        const unsigned count = threads ? threads : std::max(1u, (std::thread::hardware_concurrency() + 1) / 2);
        std::vector<std::unique_ptr<asio::io_context>> made;
        for (unsigned i = 0; i < count; ++i) made.push_back(std::make_unique<asio::io_context>(1));
        return made;
    }

    void Listen()
    {
        const std::string& address = shared.settings.address;
        const std::string where = address + ":" + std::to_string(shared.settings.port);
        error_code ec;
        tcp::resolver resolver(*contexts.front());
        const auto found = resolver.resolve(address, std::to_string(shared.settings.port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
        if (ec || found.empty())
            throw std::runtime_error("não foi possível escutar em " + where + ": " +
                                     (ec ? ec.message() : std::string("endereço desconhecido")));
        const tcp::endpoint endpoint = found.begin()->endpoint();
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        tcp::endpoint bound;
        if (!ec) bound = acceptor.local_endpoint(ec);
        port = bound.port();
        host = HostOf(address, bound);
        if (ec) throw std::runtime_error("não foi possível escutar em " + where + ": " + ec.message());
    }

    void Accept()
    {
        // Dealt in turn: connections are alike.
        asio::io_context& next = *contexts[nextContext++ % contexts.size()];
        acceptor.async_accept(next, [this](error_code ec, tcp::socket socket) {
            if (!acceptor.is_open()) return;
            if (ec) {
                // Out of descriptors, say: try again in a moment, not in a spin.
                retry.expires_after(std::chrono::milliseconds(100));
                retry.async_wait([this](error_code waited) {
                    if (!waited) Accept();
                });
                return;
            }
            error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(std::move(socket), shared)->Start();
            Accept();
        });
    }

    void Run(asio::io_context& context)
    {
        for (;;) {
            try {
                context.run();
                return;
            } catch (...) {
                // A handler that threw (out of memory) loses its connection, not the server.
            }
        }
    }

    // Declared first, destroyed last: the connections the context still holds
    // when it goes forget themselves here.
    Shared shared;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
    std::size_t nextContext = 0;
    tcp::acceptor acceptor;
    asio::steady_timer retry;
    std::uint16_t port = 0;
    std::string host;
    std::vector<std::thread> threads;
};

HttpsServer::HttpsServer(ServerSettings settings, boost::asio::ssl::context tls, CallHandler& handler)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(tls), handler))
{
}

HttpsServer::~HttpsServer() = default;

std::uint16_t HttpsServer::Port() const { return impl_->port; }

std::string HttpsServer::UrlHost() const { return impl_->host; }

bool HttpsServer::WaitForNoConnections(std::chrono::milliseconds bound) const
{
    Shared& shared = impl_->shared;
    std::unique_lock lock(shared.mutex);
    return shared.drained.wait_for(lock, bound, [&] { return shared.live.empty() && shared.trimming == 0; });
}

} // namespace standin
