// A port on 127.0.0.1 that refuses connections: bound, so nobody else takes
// it, but not listening.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace testsupport {

// The constructor binds with port 0, so the kernel picks a free port, and getsockname reads back
// which one. The socket stays open until the destructor, which keeps the port reserved for the
// object's life; a connect to it fails at once because listen is not called.
class RefusingPort {
public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            // A constructor that throws gets no destructor call, so the socket is closed here.
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("RefusingPort: cannot bind");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
