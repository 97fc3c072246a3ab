// An HTTPS server on 127.0.0.1 for tests: it answers each request with the
// next scripted reply and records what it received.
//
//   TlsServer server({.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION});
//   server.Enqueue(Reply::Xml("<x/>"));
//   ... a client posts to server.Url("/soap") ...
//   server.Requests()[0].Header("SOAPAction")
//   server.Handle([](const ReceivedRequest& r) { return Reply::Xml(r.body); });
//
// Each connection is served on its own thread; the destructor stops every
// one of them, also those left waiting by NeverAnswer, StallMidBody or a
// drip, and joins them.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/test_pki.h"

namespace testsupport {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Reply {
    enum class Mode {
        Whole,         // the reply as scripted
        CloseMidBody,  // head and half the body, then the connection is closed
        StallMidBody,  // head and half the body, then silence until the server stops
        NeverAnswer,   // the request is read and recorded, nothing is sent back
        Drip,          // the whole reply, status line first, one byte every dripInterval
        DripBody,      // the head at once, then the body one byte every dripInterval
    };

    std::string statusLine = "HTTP/1.1 200 OK";
    HeaderList headers;  // sent in this order; Content-Length is added unless
                         // present or Transfer-Encoding is given (the body is then sent as it stands)
    std::string body;
    Mode mode = Mode::Whole;
    std::chrono::milliseconds delay{0};  // waited before answering
    std::chrono::milliseconds dripInterval{1000};
    // When set, the body is this many filler bytes made while they are sent,
    // instead of `body`, so a huge reply needs no memory; chunked when
    // Transfer-Encoding is given. The server stops when the client hangs up.
    std::size_t generatedBody = 0;

    // 200 with Content-Type "text/xml; charset=utf-8".
    static Reply Xml(std::string body);
    // A redirection to location, without body.
    static Reply Redirect(int status, std::string location);
};

struct ReceivedRequest {
    std::string method;
    std::string target;  // path and query as on the request line
    std::string version;
    HeaderList headers;  // in the order received
    std::string body;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> Header(std::string_view name) const;
};

struct TlsServerOptions {
    TestCert cert = TestCert::Localhost;
    int minVersion = 0;  // OpenSSL's TLS1_VERSION ... TLS1_3_VERSION; 0: OpenSSL's default
    int maxVersion = 0;
    // When set, the only ciphers the server accepts (OpenSSL names): the
    // list for TLS 1.2 and below, the suites for TLS 1.3.
    std::string cipherList = {};
    std::string cipherSuites = {};
    // False: after the handshake nothing is read until the server stops, so
    // a large request fills the connection's buffers and stalls.
    bool readsRequests = true;
};

class TlsServer {
public:
    explicit TlsServer(TlsServerOptions options = {});
    ~TlsServer();
    TlsServer(const TlsServer&) = delete;
    TlsServer& operator=(const TlsServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by path.
    std::string Url(std::string_view path = "/") const;

    // Replies are used in order, one per request; when none is left the
    // handler answers, and without one the server answers 500 "No scripted
    // reply".
    void Enqueue(Reply reply);
    // Computes a reply from the request. It runs on the connection's thread,
    // outside the server's lock: it must be thread-safe and must not throw.
    using Handler = std::function<Reply(const ReceivedRequest&)>;
    void Handle(Handler handler);
    std::vector<ReceivedRequest> Requests() const;
    // TCP connections accepted so far.
    int Connections() const;
    // Body bytes written to clients so far, generated ones included.
    std::size_t BodyBytesSent() const;

private:
    struct SslCtxFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };

    void AcceptLoop();
    void Serve(int fd);
    bool Answer(SSL* ssl, const Reply& reply);
    bool SendGeneratedBody(SSL* ssl, const Reply& reply, bool chunked);
    bool Drip(SSL* ssl, std::string_view bytes, std::size_t headBytes, std::chrono::milliseconds interval);
    void CountBody(std::size_t bytes);
    // Waits up to `wait`, or until the server stops; true when it stops.
    bool WaitForStop(std::chrono::milliseconds wait);

    std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
    bool readsRequests_;
    int listener_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::deque<Reply> script_;
    std::shared_ptr<const Handler> handler_;
    std::vector<ReceivedRequest> requests_;
    int connections_ = 0;
    std::size_t bodyBytesSent_ = 0;
    std::set<int> openConnections_;
    std::vector<std::thread> workers_;
    std::thread acceptor_;
};

} // namespace testsupport
