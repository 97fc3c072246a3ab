// A loopback HTTPS server for the benchmarks: one connection at a time, every
// request answered with the same SOAP reply, nothing recorded, so that it
// costs the same for every client and its memory stays flat. TLS 1.2 at
// most, the version the first phase allows by default.
#pragma once

#include <openssl/ssl.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace bench {

class ReplyServer {
public:
    ReplyServer(const std::filesystem::path& certFile, const std::filesystem::path& keyFile, std::string replyBody);
    ~ReplyServer();
    ReplyServer(const ReplyServer&) = delete;
    ReplyServer& operator=(const ReplyServer&) = delete;

    std::uint16_t Port() const { return port_; }
    // "https://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;

private:
    struct SslCtxFree {
        void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
    };

    void Loop();
    void Serve(int fd);

    std::unique_ptr<SSL_CTX, SslCtxFree> ctx_;
    std::string response_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace bench
