/*
 * Opens a loopback connection, optionally puts TLS on it, and exchanges HTTP bytes exactly as a
 * test hands them over. The constructor connects, Handshake may follow, and from then on sending
 * and reading go through TLS as long as the ssl_ member is set, or straight to the socket when it
 * is not. Bytes that arrive beyond one response wait in pending_ for the next Read, while the
 * functions that watch for the server's close drop what they read. The free functions at the end
 * only build request text to pass to Send.
 */
#include "tests/standin/raw_tls_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace standintest {
namespace {

// Generous: a read only ends this way when the server hangs.
constexpr int kReadTimeoutSeconds = 60;

// The casts are needed because std::tolower is undefined for negative values, which a plain char
// above 127 can be.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Takes the oldest error in OpenSSL's queue, usually the cause, and empties the rest so that a
// later failure is not reported with a stale reason.
std::string OpenSslError()
{
    char text[256] = "no OpenSSL error";
    if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

} // namespace

std::optional<std::string> Response::Field(std::string_view name) const
{
    std::string_view rest(head);
    while (!rest.empty()) {
        // When no line end is left, find gives npos and the minimum makes the rest of the text the
        // last line. The clamp two lines down keeps remove_prefix within bounds in that same case.
        const std::size_t end = std::min(rest.find("\r\n"), rest.size());
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 2, rest.size()));
        const std::size_t colon = line.find(':');
        // The status line, such as "HTTP/1.1 200 OK", has no colon and is passed over here.
        if (colon == std::string_view::npos || !EqualsIgnoringCase(line.substr(0, colon), name)) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        return std::string(value);
    }
    return std::nullopt;
}

RawClient::RawClient(std::uint16_t port)
{
    // A write to a connection the server closed must fail, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    timeval timeout{kReadTimeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Read before close, which may overwrite errno. The descriptor is closed by hand because a
        // constructor that throws never gets its destructor run.
        const std::string reason = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("connect failed: " + reason);
    }
}

RawClient::~RawClient()
{
    // The TLS object goes before the descriptor it uses. SSL_set_fd does not hand over ownership,
    // so the close below is still ours.
    ssl_.reset();
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::Handshake(const ClientTls& tls)
{
    ctx_.reset(SSL_CTX_new(TLS_client_method()));
    // The comma expression stores the reason and then returns false, here and in the other early
    // exits.
    if (!ctx_) return error_ = OpenSslError(), false;
    if (tls.minVersion) SSL_CTX_set_min_proto_version(ctx_.get(), tls.minVersion);
    if (tls.maxVersion) SSL_CTX_set_max_proto_version(ctx_.get(), tls.maxVersion);
    // OpenSSL's stricter security levels rule out versions before TLS 1.2, and then the client
    // itself would fail before the server had a chance to answer.
    if ((tls.minVersion && tls.minVersion < TLS1_2_VERSION) || (tls.maxVersion && tls.maxVersion < TLS1_2_VERSION))
        SSL_CTX_set_security_level(ctx_.get(), 0);
    if (tls.caFile) {
        if (SSL_CTX_load_verify_locations(ctx_.get(), tls.caFile->c_str(), nullptr) != 1)
            return error_ = OpenSslError(), false;
        SSL_CTX_set_verify(ctx_.get(), SSL_VERIFY_PEER, nullptr);
    }
    ssl_.reset(SSL_new(ctx_.get()));
    if (!ssl_) return error_ = OpenSslError(), false;
    if (tls.caFile) {
        X509_VERIFY_PARAM* param = SSL_get0_param(ssl_.get());
        // The host is tried as an IP address first and then as a name. For "localhost" the first
        // attempt fails, and the error it queued is cleared so that it cannot surface later.
        const bool named = X509_VERIFY_PARAM_set1_ip_asc(param, tls.host.c_str()) == 1 ||
                           (ERR_clear_error(), SSL_set1_host(ssl_.get(), tls.host.c_str()) == 1);
        if (!named) return error_ = OpenSslError(), false;
    }
    SSL_set_fd(ssl_.get(), fd_);
    if (SSL_connect(ssl_.get()) != 1) {
        // Asked before ssl_ is reset, and preferred when set because it names the certificate's
        // problem.
        const long verify = SSL_get_verify_result(ssl_.get());
        error_ = verify != X509_V_OK ? X509_verify_cert_error_string(verify) : OpenSslError();
        ssl_.reset();
        return false;
    }
    return true;
}

int RawClient::Version() const { return ssl_ ? SSL_version(ssl_.get()) : 0; }

bool RawClient::Send(std::string_view bytes)
{
    // One write may take only part of the bytes, so the rest is offered again. On failure, what
    // was already written stays sent.
    while (!bytes.empty()) {
        long n;
        if (ssl_) {
            n = SSL_write(ssl_.get(), bytes.data(), static_cast<int>(bytes.size()));
        } else {
            n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

long RawClient::ReadSome(char* into, std::size_t size)
{
    errno = 0;
    if (ssl_) {
        const int n = SSL_read(ssl_.get(), into, static_cast<int>(size));
        if (n > 0) return n;
        const int error = SSL_get_error(ssl_.get(), n);
        ERR_clear_error();
        return error == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
    }
    const ssize_t n = ::recv(fd_, into, size, 0);
    if (n >= 0) return n;
    // A plain read that outlasts the time-out gives -1. Other failures, such as a reset
    // connection, count as ended.
    return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
}

std::optional<Response> RawClient::Read()
{
    char chunk[16384];
    std::size_t headEnd;
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        const long n = ReadSome(chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
    Response response;
    // Keeps the line end of the last field but not the blank line, which the erase below removes
    // with it.
    response.head = pending_.substr(0, headEnd + 2);
    pending_.erase(0, headEnd + 4);
    // In "HTTP/1.1 200 OK" the digits start at index 9. A head too short for that leaves the
    // status at 0.
    if (response.head.size() > 12) response.status = std::atoi(response.head.c_str() + 9);
    // A response without the field is taken to have no body. A value that is no number makes
    // std::stoul throw.
    const std::size_t length = std::stoul(response.Field("Content-Length").value_or("0"));
    while (pending_.size() < length) {
        const long n = ReadSome(chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
    response.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return response;
}

bool RawClient::WaitUntilClosed(std::chrono::seconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    char chunk[16384];
    // The deadline is checked between reads, so a read already waiting can run past it.
    while (std::chrono::steady_clock::now() < deadline)
        if (ReadSome(chunk, sizeof chunk) == 0) return true;
    return false;
}

bool RawClient::DripUntilClosed(std::string_view bytes, std::chrono::milliseconds interval)
{
    // The poll is both the pause before each byte and the watch for the close: ten bytes at 100 ms
    // take about a second on a connection that stays open.
    for (char byte : bytes) {
        pollfd ready{fd_, POLLIN, 0};
        // The server's close (or its alert) shows as something to read.
        if (::poll(&ready, 1, static_cast<int>(interval.count())) > 0) return WaitUntilClosed();
        if (!Send(std::string_view(&byte, 1))) return true;
    }
    return false;
}

std::string Post(std::string_view path, std::string_view body, std::string_view extraFields)
{
    std::string request = "POST " + std::string(path) + " HTTP/1.1\r\nHost: localhost\r\n";
    request += "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += extraFields;
    // This blank line ends the head only if extraFields closed its own last line. Otherwise the
    // body would be read as more fields.
    request += "\r\n";
    request += body;
    return request;
}

std::string Get(std::string_view target, std::string_view extraFields)
{
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: localhost\r\n" + std::string(extraFields) + "\r\n";
}

} // namespace standintest
