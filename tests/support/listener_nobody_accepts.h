// A listening socket on 127.0.0.1 that nobody accepts from: a connection
// attempt still completes in the kernel and waits in the backlog, so a
// client connects and then hears nothing, not even a TLS handshake.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace testsupport {

class ListenerNobodyAccepts {
public:
    ListenerNobodyAccepts()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            if (fd_ >= 0) close(fd_);
            throw std::runtime_error("ListenerNobodyAccepts: cannot listen on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    ~ListenerNobodyAccepts() { close(fd_); }
    ListenerNobodyAccepts(const ListenerNobodyAccepts&) = delete;
    ListenerNobodyAccepts& operator=(const ListenerNobodyAccepts&) = delete;

    // "<scheme>://127.0.0.1:<port>"
    std::string Address(const char* scheme) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
    }

    // Connections the kernel has made and that wait to be accepted, without
    // taking any: a client counted here has connected and waits for the
    // handshake. (For a listening socket Linux reports that queue in
    // tcpi_unacked.)
    unsigned Waiting() const
    {
        tcp_info info{};
        socklen_t size = sizeof info;
        if (getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
        return info.tcpi_unacked;
    }

    // Whether anyone has connected so far.
    bool Contacted() const
    {
        const int fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return false;
        close(fd);
        return true;
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
