// Calls posted to an HTTPS server as Quintaro makes them, for bench/standin:
// each call on a new TCP connection with a full TLS handshake (no session
// resumed), the server's certificate checked against a CA file, timed from
// connect() to the reply's last byte. h2load, the Debian tool used for the
// keep-alive figures, resumes sessions and times a call from after its
// handshake, so it cannot give these.
//
//   tls_calls fresh <port> <path> <body file> <CA file> <clients> <seconds>
//     <clients> threads, each calling one after the other until the time is
//     up; prints "calls=N seconds=S failed=F p50_us=A p99_us=B".
//   tls_calls hold <port> <path> <body file> <CA file> <connections>
//     Opens that many connections, one call on each (kept alive), prints
//     "held=N" and waits for its standard input to end; then one more call
//     on each, and prints "alive=K" (those still open and answering).
//
// The server is on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct CtxFree {
    void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

class Socket {
public:
    explicit Socket(int fd = -1) : fd_(fd) {}
    ~Socket()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Socket& operator=(Socket&&) = delete;
    int Fd() const { return fd_; }

private:
    int fd_;
};

struct Target {
    std::uint16_t port;
    std::string request; // the whole HTTP request, head and body
};

// One TLS connection to the target; empty when connecting failed.
class Connection {
public:
    Connection(SSL_CTX* ctx, const Target& target) : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (socket_.Fd() < 0) return;
        const int one = 1;
        ::setsockopt(socket_.Fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(target.port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        ssl_.reset(SSL_new(ctx));
        if (!ssl_) return;
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_.get()), "127.0.0.1");
        SSL_set_fd(ssl_.get(), socket_.Fd());
        if (SSL_connect(ssl_.get()) != 1) ssl_.reset();
    }
    ~Connection()
    {
        if (ssl_) SSL_shutdown(ssl_.get());
    }

    explicit operator bool() const { return ssl_ != nullptr; }

    // Sends the request and reads a whole 200 reply with a Content-Length.
    bool Call(const Target& target)
    {
        if (!ssl_) return false;
        if (SSL_write(ssl_.get(), target.request.data(), static_cast<int>(target.request.size())) <= 0) return false;
        std::string received;
        std::size_t headEnd = std::string::npos;
        std::size_t total = 0;
        char buffer[16384];
        for (;;) {
            const int n = SSL_read(ssl_.get(), buffer, sizeof buffer);
            if (n <= 0) return false;
            received.append(buffer, static_cast<std::size_t>(n));
            if (headEnd == std::string::npos) {
                headEnd = received.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                if (received.compare(0, 12, "HTTP/1.1 200") != 0) return false;
                const std::size_t length = ContentLength(received.substr(0, headEnd));
                if (length == std::string::npos) return false;
                total = headEnd + 4 + length;
            }
            if (received.size() >= total) return received.size() == total;
        }
    }

private:
    static std::size_t ContentLength(std::string head)
    {
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
        const std::size_t at = head.find("\r\ncontent-length:");
        if (at == std::string::npos) return std::string::npos;
        return std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }

    Socket socket_;
    std::unique_ptr<SSL, SslFree> ssl_;
};

std::unique_ptr<SSL_CTX, CtxFree> ClientContext(const char* caFile)
{
    std::unique_ptr<SSL_CTX, CtxFree> ctx(SSL_CTX_new(TLS_client_method()));
    if (!ctx || SSL_CTX_load_verify_locations(ctx.get(), caFile, nullptr) != 1) return nullptr;
    SSL_CTX_set_verify(ctx.get(), SSL_VERIFY_PEER, nullptr);
    // Each call a full handshake, as each call of the program is.
    SSL_CTX_set_session_cache_mode(ctx.get(), SSL_SESS_CACHE_OFF);
    return ctx;
}

Target MakeTarget(const char* port, const char* path, const char* bodyFile)
{
    std::ifstream in(bodyFile, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    const std::string text = body.str();
    Target target{static_cast<std::uint16_t>(std::atoi(port)), {}};
    target.request = std::string("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                     "\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\nContent-Length: " +
                     std::to_string(text.size()) + "\r\n\r\n" + text;
    return target;
}

int Fresh(SSL_CTX* ctx, const Target& target, int clients, double seconds)
{
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::vector<std::int64_t>> times(static_cast<std::size_t>(clients));
    std::atomic<long> failed{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            auto& mine = times[static_cast<std::size_t>(c)];
            while (Clock::now() < deadline) {
                const auto began = Clock::now();
                Connection connection(ctx, target);
                if (!connection.Call(target)) {
                    ++failed;
                    continue;
                }
                mine.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count());
            }
        });
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<std::int64_t> all;
    for (const auto& mine : times) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    const auto at = [&](double q) { return all.empty() ? 0 : all[static_cast<std::size_t>(q * (all.size() - 1))]; };
    std::printf("calls=%zu seconds=%.3f failed=%ld p50_us=%lld p99_us=%lld\n", all.size(), elapsed, failed.load(),
                static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)));
    return 0;
}

int Hold(SSL_CTX* ctx, const Target& target, int count)
{
    // One descriptor per connection, plus a few.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, count + 64));
    ::setrlimit(RLIMIT_NOFILE, &files);

    std::vector<std::unique_ptr<Connection>> held;
    int answered = 0;
    for (int i = 0; i < count; ++i) {
        held.push_back(std::make_unique<Connection>(ctx, target));
        if (held.back()->Call(target)) ++answered;
    }
    std::printf("held=%d\n", answered);
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
    }
    int alive = 0;
    for (auto& connection : held)
        if (connection->Call(target)) ++alive;
    std::printf("alive=%d\n", alive);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (!((mode == "fresh" && argc == 8) || (mode == "hold" && argc == 7))) {
        std::fprintf(stderr,
                     "usage: %s fresh <port> <path> <body file> <CA file> <clients> <seconds>\n"
                     "       %s hold <port> <path> <body file> <CA file> <connections>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const auto ctx = ClientContext(argv[5]);
    if (!ctx) {
        std::fprintf(stderr, "cannot read the CA file %s\n", argv[5]);
        return 1;
    }
    const Target target = MakeTarget(argv[2], argv[3], argv[4]);
    if (mode == "fresh") return Fresh(ctx.get(), target, std::atoi(argv[6]), std::atof(argv[7]));
    return Hold(ctx.get(), target, std::atoi(argv[6]));
}
