/*
 * Runs an HTTPS server on the loopback address that records requests and answers them as a test
 * dictates. The constructor prepares the TLS context, binds a port and starts AcceptLoop, which
 * gives each connection its own thread in Serve. Serve alternates between ReadRequest and Answer,
 * taking the reply from the script, else from the handler. One mutex guards the script, the
 * handler, the records and the stop flag, and waits go through WaitForStop so that the destructor
 * can cut them short and join the threads.
 */
#include "tests/support/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace testsupport {
namespace {

struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

// ASCII letters compare equal in either case. The casts matter because tolower is undefined for
// negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

const char* ReasonOf(int status)
{
    switch (status) {
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    default: return "Redirect";
    }
}

// Loops until everything is written and returns false on the first failure. Empty data succeeds
// without a call to SSL_write.
bool WriteAll(SSL* ssl, std::string_view data)
{
    while (!data.empty()) {
        const int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one request from the connection; buffer keeps what arrived beyond it.
std::optional<ReceivedRequest> ReadRequest(SSL* ssl, std::string& buffer)
{
    constexpr std::size_t kMaxHead = 1 << 20;
    const auto fill = [&] {
        char chunk[16384];
        // Returns zero or less when the peer has closed or the connection failed; both end the
        // request.
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    };

    std::size_t headEnd;
    // The limit is tested before each further read, so a head without its blank line is given up
    // after about 1 MiB.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (buffer.size() > kMaxHead || !fill()) return std::nullopt;

    ReceivedRequest request;
    std::string_view head(buffer.data(), headEnd);
    // The last header line has no line break left, as headEnd lies before it; min then turns npos
    // into the rest of the head.
    const auto lineEnd = [&] { return std::min(head.find("\r\n"), head.size()); };
    std::string_view requestLine = head.substr(0, lineEnd());
    head.remove_prefix(std::min(head.size(), requestLine.size() + 2));
    const auto firstSpace = requestLine.find(' ');
    const auto lastSpace = requestLine.rfind(' ');
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, which makes the target the two characters
    // from 4. Fewer than two spaces cannot give three parts, so the request is refused.
    if (firstSpace == std::string_view::npos || lastSpace == firstSpace) return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    request.version = requestLine.substr(lastSpace + 1);
    while (!head.empty()) {
        const std::string_view line = head.substr(0, lineEnd());
        head.remove_prefix(std::min(head.size(), line.size() + 2));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        request.headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }

    // Without a Content-Length the body counts as empty.
    std::size_t length = 0;
    if (const auto declared = request.Header("Content-Length"))
        if (std::from_chars(declared->data(), declared->data() + declared->size(), length).ec != std::errc())
            return std::nullopt;
    const std::size_t bodyStart = headEnd + 4;
    // Reading more may move the buffer's memory, so the views in head must not be used from here
    // on.
    while (buffer.size() < bodyStart + length)
        if (!fill()) return std::nullopt;
    request.body = buffer.substr(bodyStart, length);
    // Bytes past the body belong to the next request on the same connection and stay for the next
    // call.
    buffer.erase(0, bodyStart + length);
    return request;
}

} // namespace

Reply Reply::Xml(std::string body)
{
    Reply reply;
    reply.headers = {{"Content-Type", "text/xml; charset=utf-8"}};
    reply.body = std::move(body);
    return reply;
}

// A status of 302 gives the line "HTTP/1.1 302 Found"; a status unknown to ReasonOf gets the plain
// word "Redirect".
Reply Reply::Redirect(int status, std::string location)
{
    Reply reply;
    reply.statusLine = "HTTP/1.1 " + std::to_string(status) + " " + ReasonOf(status);
    reply.headers = {{"Location", std::move(location)}};
    return reply;
}

// Names match in any case, and the first of several headers with the same name wins.
std::optional<std::string> ReceivedRequest::Header(std::string_view name) const
{
    for (const auto& [n, v] : headers)
        if (EqualsIgnoringCase(n, name)) return v;
    return std::nullopt;
}

TlsServer::TlsServer(TlsServerOptions options)
    : ctx_(SSL_CTX_new(TLS_server_method())), readsRequests_(options.readsRequests)
{
    // A client that hangs up while we write must not end the test process.
    static const auto ignored = std::signal(SIGPIPE, SIG_IGN);
    (void)ignored;

    if (!ctx_) throw std::runtime_error("TlsServer: SSL_CTX_new failed");
    SSL_CTX* ctx = ctx_.get();
    // A version of zero leaves OpenSSL's own limit in place.
    if ((options.minVersion && SSL_CTX_set_min_proto_version(ctx, options.minVersion) != 1) ||
        (options.maxVersion && SSL_CTX_set_max_proto_version(ctx, options.maxVersion) != 1))
        throw std::runtime_error("TlsServer: protocol version not available");
    // TLS 1.0 and 1.1 need the SHA-1 based suites and signatures of level 0.
    if (options.minVersion && options.minVersion < TLS1_2_VERSION &&
        SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0") != 1)
        throw std::runtime_error("TlsServer: cipher list refused");
    // OpenSSL keeps two settings: the cipher list serves TLS up to 1.2, the cipher suites serve
    // TLS 1.3.
    if ((!options.cipherList.empty() && SSL_CTX_set_cipher_list(ctx, options.cipherList.c_str()) != 1) ||
        (!options.cipherSuites.empty() && SSL_CTX_set_ciphersuites(ctx, options.cipherSuites.c_str()) != 1))
        throw std::runtime_error("TlsServer: ciphers refused");
    const CertFiles files = TestPki::Get().Files(options.cert);
    if (SSL_CTX_use_certificate_chain_file(ctx, files.cert.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, files.key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("TlsServer: certificate not loaded");

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("TlsServer: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free one, which getsockname then reports, so servers can run
    // side by side.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // The destructor does not run after a throw in the constructor, so the listener is closed
        // by hand.
        close(listener_);
        throw std::runtime_error("TlsServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, when the listener and the context are ready and no later step can throw with
    // the thread running.
    acceptor_ = std::thread(&TlsServer::AcceptLoop, this);
}

TlsServer::~TlsServer()
{
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so AcceptLoop either has already registered a connection, which is
        // shut down below, or sees the flag and adds none.
        stopping_ = true;
        // Wakes workers blocked in a read or a handshake.
        for (const int fd : openConnections_) shutdown(fd, SHUT_RDWR);
    }
    stopped_.notify_all();
    // On Linux this wakes the blocked accept4. The descriptor is closed only after the joins, so
    // its number cannot be reused while the acceptor still holds it.
    shutdown(listener_, SHUT_RDWR);
    // The acceptor must be joined before the workers, since it is the one that appends to
    // workers_. The mutex is free by now, which the workers need to finish.
    acceptor_.join();
    for (std::thread& worker : workers_) worker.join();
    close(listener_);
}

std::string TlsServer::Url(std::string_view path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Scripted replies are used up in order, one per request, whichever connection the request comes
// from.
void TlsServer::Enqueue(Reply reply)
{
    std::lock_guard lock(mutex_);
    script_.push_back(std::move(reply));
}

// Answers requests once the script is empty. A call already running keeps the old handler alive
// through its own shared_ptr.
void TlsServer::Handle(Handler handler)
{
    std::lock_guard lock(mutex_);
    handler_ = std::make_shared<const Handler>(std::move(handler));
}

// Returns a copy, so the caller can read it while workers go on. A request is recorded before its
// reply is sent, so a client that has its reply finds the request here.
std::vector<ReceivedRequest> TlsServer::Requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

int TlsServer::Connections() const
{
    std::lock_guard lock(mutex_);
    return connections_;
}

void TlsServer::AcceptLoop()
{
    for (;;) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Saved at once, because locking the mutex could change errno.
        const int error = errno;
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) close(fd);
            return;
        }
        if (fd < 0) {
            // An interrupted call or a client that gave up early does not concern the listener, so
            // accepting goes on; other errors end the loop.
            if (error == EINTR || error == ECONNABORTED) continue;
            return;
        }
        // Small replies go out at once, not held back for an ACK.
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ++connections_;
        // The mutex is still held when the worker starts, so the worker cannot remove the
        // descriptor before it has been added.
        openConnections_.insert(fd);
        workers_.emplace_back(&TlsServer::Serve, this, fd);
    }
}

void TlsServer::Serve(int fd)
{
    {
        std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx_.get()));
        const bool secured = ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_accept(ssl.get()) == 1;
        // The handshake is done but nothing is read or answered: the client stays connected until
        // the server stops.
        if (secured && !readsRequests_) {
            WaitForStop(std::chrono::milliseconds::max());
        } else if (secured) {
            std::string buffer;
            while (auto request = ReadRequest(ssl.get(), buffer)) {
                Reply reply;
                std::shared_ptr<const Handler> handler;
                {
                    std::lock_guard lock(mutex_);
                    requests_.push_back(*request);
                    if (!script_.empty()) {
                        reply = std::move(script_.front());
                        script_.pop_front();
                    } else if (handler_) {
                        handler = handler_;
                    } else {
                        reply.statusLine = "HTTP/1.1 500 No scripted reply";
                    }
                }
                // Called without the mutex, so a slow handler holds up no other connection and may
                // itself use the server's methods.
                if (handler) reply = (*handler)(*request);
                if (!Answer(ssl.get(), reply)) break;
            }
        }
    }
    {
        std::lock_guard lock(mutex_);
        // Removed before the close: afterwards the kernel may hand out the same number again, and
        // the destructor would shut down a stranger's descriptor.
        openConnections_.erase(fd);
    }
    // SSL_set_fd does not pass ownership of the socket to OpenSSL, so it is closed here, after the
    // SSL object is gone.
    close(fd);
}

// False when the connection is to end.
bool TlsServer::Answer(SSL* ssl, const Reply& reply)
{
    // Waiting this way lets the destructor interrupt a long delay.
    if (reply.delay.count() > 0 && WaitForStop(reply.delay)) return false;
    if (reply.mode == Reply::Mode::NeverAnswer) {
        WaitForStop(std::chrono::milliseconds::max());
        return false;
    }

    std::string head = reply.statusLine + "\r\n";
    bool hasLength = false;
    bool chunked = false;
    bool closes = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        chunked = chunked || EqualsIgnoringCase(name, "Transfer-Encoding");
        // Chunked counts as having a length because HTTP does not allow Content-Length next to
        // Transfer-Encoding. A length the reply sets itself is also sent unchanged, even if it
        // differs from the body.
        hasLength = hasLength || chunked || EqualsIgnoringCase(name, "Content-Length");
        closes = closes || (EqualsIgnoringCase(name, "Connection") && EqualsIgnoringCase(value, "close"));
    }
    const std::size_t bodySize = reply.generatedBody ? reply.generatedBody : reply.body.size();
    if (!hasLength) head += "Content-Length: " + std::to_string(bodySize) + "\r\n";
    head += "\r\n";

    switch (reply.mode) {
    case Reply::Mode::Whole:
        if (reply.generatedBody) {
            if (!WriteAll(ssl, head) || !SendGeneratedBody(ssl, reply, chunked)) return false;
        } else {
            if (!WriteAll(ssl, head + reply.body)) return false;
            CountBody(reply.body.size());
        }
        break;
    case Reply::Mode::Drip:
        if (!Drip(ssl, head + reply.body, head.size(), reply.dripInterval)) return false;
        break;
    case Reply::Mode::DripBody:
        if (!WriteAll(ssl, head) || !Drip(ssl, reply.body, 0, reply.dripInterval)) return false;
        break;
    case Reply::Mode::CloseMidBody:
    case Reply::Mode::StallMidBody:
    case Reply::Mode::NeverAnswer:
        // The head announces the full size by default but only half follows: of a 5-byte body, 2
        // bytes are sent. The client then sees either the end of the TLS stream or silence.
        WriteAll(ssl, head + reply.body.substr(0, reply.body.size() / 2));
        CountBody(reply.body.size() / 2);
        if (reply.mode == Reply::Mode::CloseMidBody) SSL_shutdown(ssl);
        else WaitForStop(std::chrono::milliseconds::max());
        return false;
    }
    // Sends the TLS closing alert, so the client sees an orderly end; the false result makes Serve
    // close the socket.
    if (closes) SSL_shutdown(ssl);
    return !closes;
}

// Filler made a piece at a time: a huge reply costs the server one piece.
bool TlsServer::SendGeneratedBody(SSL* ssl, const Reply& reply, bool chunked)
{
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string filler(kPiece, 'x');
    // For 150000 bytes the pieces are 65536, 65536 and 18928; when chunked, their size lines read
    // 10000, 10000 and 49f0 in hexadecimal.
    for (std::size_t left = reply.generatedBody; left > 0;) {
        const std::size_t n = std::min(left, kPiece);
        char sizeLine[32];
        std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", n);
        if (chunked && !WriteAll(ssl, sizeLine)) return false;
        if (!WriteAll(ssl, std::string_view(filler).substr(0, n))) return false;
        if (chunked && !WriteAll(ssl, "\r\n")) return false;
        // Counts filler only, not the chunk framing around it.
        CountBody(n);
        left -= n;
        // A wait of zero only checks the flag, so a huge reply does not hold up the destructor.
        if (WaitForStop(std::chrono::milliseconds(0))) return false;
    }
    // A chunk of size zero marks the end of a chunked body.
    return !chunked || WriteAll(ssl, "0\r\n\r\n");
}

// Sends bytes one at a time; those after the first headBytes are body.
bool TlsServer::Drip(SSL* ssl, std::string_view bytes, std::size_t headBytes, std::chrono::milliseconds interval)
{
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The pause comes before every byte, the first included, so n bytes take at least n
        // intervals.
        if (WaitForStop(interval) || !WriteAll(ssl, bytes.substr(i, 1))) return false;
        if (i >= headBytes) CountBody(1);
    }
    return true;
}

void TlsServer::CountBody(std::size_t bytes)
{
    std::lock_guard lock(mutex_);
    bodyBytesSent_ += bytes;
}

std::size_t TlsServer::BodyBytesSent() const
{
    std::lock_guard lock(mutex_);
    return bodyBytesSent_;
}

// Returns true when the server is stopping and false when the time ran out first. The predicate
// covers a stop signalled before the wait began and wakeups without cause.
bool TlsServer::WaitForStop(std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex_);
    // The maximum means no time limit. It needs its own branch because wait_for would add it to
    // the current time and overflow.
    if (wait == std::chrono::milliseconds::max()) {
        stopped_.wait(lock, [this] { return stopping_; });
        return true;
    }
    return stopped_.wait_for(lock, wait, [this] { return stopping_; });
}

} // namespace testsupport
