// What is known of a failed HTTPS exchange, as typed fields: what the layers
// above decide on (which kind of failure it was, what to tell the operator).
// The error's message is for people; nothing reads it back.
#pragma once

#include <chrono>
#include <string>

namespace base {

// Where the exchange stood when it failed.
enum class TransportStage {
    Setup,             // before any connection: the client's own set-up
    NameResolution,    // the server's name
    Connect,           // the TCP connection to the server
    Proxy,             // the proxy: its name, the connection to it, or its tunnel
    TlsHandshake,
    CertificateCheck,  // the server's certificate was not accepted
    Send,              // the request going out
    Receive,           // the reply coming in, or the reply the exchange refused
};

// What was wrong with a certificate the check refused.
enum class CertificateProblem {
    None,
    Untrusted,    // no authority this machine trusts vouches for it
    Expired,
    NotYetValid,
    OtherName,    // issued for another host
    SelfSigned,
    Other,        // any other failure of the check
};

// What the client could not set up.
enum class SetupProblem {
    None,
    NoTlsVersionToOffer,  // the set holds only versions this TLS library cannot speak
    CaFileUnreadable,     // the trusted certificates (a CA file, the system's) cannot be read
    TlsLibrary,           // the TLS library or libcurl could not start
};

// What the exchange refused in a reply that arrived.
enum class ReplyProblem {
    None,
    ErrorStatus,          // status 300 or above
    TooManyRedirections,
    Empty,
    NotXmlContentType,    // text/html or text/plain
    TooLarge,
    HeaderTooLong,
};

// The proxy the exchange went through, and the variable that named it.
struct ProxyUsed {
    std::string address;   // empty: a direct connection
    std::string variable;  // https_proxy, HTTPS_PROXY, all_proxy or ALL_PROXY
};

struct TransportFacts {
    TransportStage stage = TransportStage::Receive;
    int curlCode = 0;  // libcurl's code; 0 when the failure is the exchange's own
    bool timedOut = false;
    std::chrono::milliseconds waited{0};  // for timedOut: the wait that ran out; 0 when not known
    // The handshake failed on the protocol version: the server refused the
    // versions offered, or chose one outside the set.
    bool versionRefused = false;
    SetupProblem setup = SetupProblem::None;
    std::string caFile;  // SetupProblem::CaFileUnreadable: the file or folder
    CertificateProblem certificate = CertificateProblem::None;
    ProxyUsed proxy;
    std::string address;      // the address the exchange was sent to (its last hop)
    std::string host;         // of that address; empty when the failure came before it was read
    int port = 0;
    ReplyProblem reply = ReplyProblem::None;
    int httpStatus = 0;       // of the final response; 0 when none arrived
    std::string contentType;  // of the final response, trimmed
    // The service's own reason for an error status, as the layer that reads
    // its replies found it in the body (TransportError::ReplyBody).
    std::string faultString;
};

} // namespace base
