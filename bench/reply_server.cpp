/*
 * Answers HTTPS requests on a loopback port with one response text that is built once. The
 * constructor prepares the TLS context, the response, the listening socket and a wake-up pipe, and
 * only then starts the thread. That thread waits in Loop and handles each connection to its end in
 * Serve before it accepts another. What the thread uses is set before it starts and not changed
 * while it runs, so there is no lock. The destructor stops it through the pipe.
 */
#include "bench/reply_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace bench {
namespace {

struct SslFree {
    void operator()(SSL* s) const { SSL_free(s); }
};

bool WriteAll(SSL* ssl, std::string_view data)
{
    while (!data.empty()) {
        const int n = SSL_write(ssl, data.data(), static_cast<int>(data.size()));
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads one request: the head, then as many body bytes as Content-Length says.
bool ReadRequest(SSL* ssl)
{
    // Head and body collect in one buffer, since a single read may end inside the head or already
    // carry part of the body.
    std::string received;
    std::size_t headEnd = std::string::npos;
    std::size_t wanted = 0;
    char chunk[4096];
    for (;;) {
        if (headEnd == std::string::npos) {
            headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                headEnd += 4;
                std::string head = received.substr(0, headEnd);
                // Header names are case-insensitive; only a copy is lowered, so the offsets into
                // received stay valid.
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const std::size_t at = head.find("\r\ncontent-length:");
                // 17 is the length of the searched text, line break and colon included; strtoul
                // skips the space after it and stops at the line's end. Without the header the
                // body counts as empty.
                wanted = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
            }
        }
        // With a head of 300 bytes and a Content-Length of 1200, this holds once 1500 bytes are
        // in.
        if (headEnd != std::string::npos && received.size() >= headEnd + wanted) return true;
        const int n = SSL_read(ssl, chunk, sizeof chunk);
        if (n <= 0) return false;
        received.append(chunk, static_cast<std::size_t>(n));
    }
}

} // namespace

ReplyServer::ReplyServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                         std::string replyBody)
    : ctx_(SSL_CTX_new(TLS_server_method()))
{
    // The certificate comes before the key, so that OpenSSL can refuse a key that does not match
    // it.
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_.get(), certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_.get(), keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_set_max_proto_version(ctx_.get(), TLS1_2_VERSION) != 1)
        throw std::runtime_error("ReplyServer: TLS set-up failed");

    response_ = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                std::to_string(replyBody.size()) + "\r\nConnection: close\r\n\r\n" + replyBody;

    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the system picks a free one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed by hand.
        // The pipe is made last and needs no clean-up here.
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("ReplyServer: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&ReplyServer::Loop, this);
}

ReplyServer::~ReplyServer()
{
    const char stop = 0;
    if (write(wake_[1], &stop, 1) != 1) std::abort(); // the thread would never end
    // The descriptors are closed only after the join, as the thread may still be using them.
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    close(listener_);
}

std::string ReplyServer::Url(const std::string& path) const
{
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void ReplyServer::Loop()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;
        // Checked before the listener, so a stop wins over connections still waiting.
        if (fds[1].revents) return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        Serve(fd);
        close(fd);
    }
}

void ReplyServer::Serve(int fd)
{
    // A client that stops half-way must not hold the server for ever.
    const timeval limit{5, 0};
    // The limit holds for each blocking read or write, not for the exchange as a whole.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // SSL_set_fd leaves the descriptor's ownership with the caller, so freeing the session does
    // not close it; Loop does.
    std::unique_ptr<SSL, SslFree> ssl(SSL_new(ctx_.get()));
    if (ssl && SSL_set_fd(ssl.get(), fd) == 1 && SSL_accept(ssl.get()) == 1 && ReadRequest(ssl.get()) &&
        WriteAll(ssl.get(), response_))
        SSL_shutdown(ssl.get());
    // A refused handshake (the system-store benchmark) leaves errors behind.
    ERR_clear_error();
}

} // namespace bench
