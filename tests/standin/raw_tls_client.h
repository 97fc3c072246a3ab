// A client for the stand-in's server tests that controls every byte: a
// loopback TCP connection, TLS on it through OpenSSL when asked, blocking
// reads bounded by a generous time-out so a server that hangs fails the
// test instead of stalling it.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace standintest {

struct ClientTls {
    int minVersion = 0; // OpenSSL's TLS1_VERSION ... TLS1_3_VERSION; 0: its default
    int maxVersion = 0;
    // When set, the server's certificate must chain to this CA and carry
    // the host name (or IP address) below.
    std::optional<std::filesystem::path> caFile;
    std::string host = "localhost";
};

struct Response {
    int status = 0;
    std::string head; // status line and fields, up to the blank line
    std::string body;
    // The first field of that name, compared without regard to case.
    std::optional<std::string> Field(std::string_view name) const;
};

class RawClient {
public:
    // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
    explicit RawClient(std::uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // False when the handshake fails (the reason in LastError()).
    bool Handshake(const ClientTls& tls = {});
    const std::string& LastError() const { return error_; }
    // The TLS version agreed, as OpenSSL numbers it.
    int Version() const;

    // Through TLS once the handshake is done, in the clear before.
    bool Send(std::string_view bytes);
    // One response, read up to its Content-Length; none when the connection
    // ends first.
    std::optional<Response> Read();
    // True once the server has closed the connection (what it still sends
    // before that is read and dropped); false when it is still open after
    // `bound`.
    bool WaitUntilClosed(std::chrono::seconds bound = std::chrono::seconds(60));
    // Sends bytes one at a time, each after `interval`, until the server
    // closes the connection: true then, false when all were sent first.
    bool DripUntilClosed(std::string_view bytes, std::chrono::milliseconds interval);

private:
    // One read of whatever has arrived; 0 when the connection has ended, -1
    // when the read timed out.
    long ReadSome(char* into, std::size_t size);

    struct SslFree {
        void operator()(SSL* s) const { SSL_free(s); }
    };
    struct CtxFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };
    int fd_ = -1;
    std::unique_ptr<SSL_CTX, CtxFree> ctx_;
    std::unique_ptr<SSL, SslFree> ssl_;
    std::string pending_;
    std::string error_;
};

// "POST <path> HTTP/1.1" with Host, Content-Type and Content-Length, and
// any extra fields (each ending in \r\n).
std::string Post(std::string_view path, std::string_view body, std::string_view extraFields = {});
std::string Get(std::string_view target, std::string_view extraFields = {});

} // namespace standintest
