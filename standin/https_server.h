// The HTTPS server: the service's path answered by a CallHandler, its
// description at ?wsdl, on a pool of threads each running a Boost.Asio
// io_context of its own (a connection stays on one), with limits on what
// each connection may send and how long it may take.
//
//   HttpsServer server(settings, ServerTlsContext(versions, certificate), handler);
//   server.Port(); ... ~HttpsServer finishes the calls in flight.
#pragma once

#include <boost/asio/ssl/context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "standin/call_handler.h"
#include "standin/served_call.h"

namespace standin {

struct ServerLimits {
    std::size_t maxBodyBytes = 1 << 20;    // more: 413, then closed
    std::size_t maxHeaderBytes = 16 << 10; // more: 431, then closed
    // From a request's first byte to the end of its head; also the TLS
    // handshake's limit.
    std::chrono::milliseconds headerTimeLimit{10'000};
    // From the end of the head to the end of the body; also the limit for
    // writing the answer.
    std::chrono::milliseconds bodyTimeLimit{30'000};
    // Waiting for a request, after the handshake or between two.
    std::chrono::milliseconds idleTimeLimit{60'000};
    // How long the destructor waits for the calls in flight.
    std::chrono::milliseconds drainTimeLimit{10'000};
    // Connections open at once, in all and from one client address; one
    // more is closed as soon as it is accepted. 0: in all, as many as the
    // descriptor limit and a quarter of the memory allow; from one address,
    // half of that.
    std::size_t maxConnections = 0;
    std::size_t maxConnectionsPerAddress = 0;
};

// A connection closed as soon as it was accepted, for being one too many.
struct RefusedConnection {
    std::string address;     // the client's
    bool fromAddress;        // the cap per address, not the one in all
    std::size_t limit;       // the cap it met
    std::uint64_t refused;   // connections refused so far, this one included
};

struct ServerSettings {
    std::string address = "127.0.0.1"; // an IP address or a host name
    std::uint16_t port = 0;             // 0: a free one
    unsigned threads = 0;               // 0: one per two processors
    ServerLimits limits;
    // The description of the service at this address, for GET ?wsdl.
    std::function<std::string(const std::string& address)> describe;
    // Told of each call once answered, from several threads at once; none:
    // nothing is gathered for it.
    std::function<void(const ServedCall&)> onCall;
    bool keepReplyHead = false; // ServedCall::replyHead is filled
    // Told of the 1st, 2nd, 4th, 8th... connection refused, from the
    // accepting thread.
    std::function<void(const RefusedConnection&)> onRefused;
};

class HttpsServer {
public:
    // Listens and serves before it returns; throws std::runtime_error (a
    // message for people) when the address cannot be bound. The handler
    // outlives the server.
    HttpsServer(ServerSettings settings, boost::asio::ssl::context tls, CallHandler& handler);
    // Stops accepting, closes the connections waiting for a request, lets the
    // calls in flight finish (up to drainTimeLimit), then joins the threads.
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    std::uint16_t Port() const;
    // The host as a URL names it: a host name as given, an IPv6 address in
    // brackets, the loopback address when listening on all of them.
    std::string UrlHost() const;
    // Waits until every connection has gone and what they held has been
    // given back to the system; false when that takes longer than the bound.
    bool WaitForNoConnections(std::chrono::milliseconds bound) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace standin
