// The HTTPS exchange against real TLS servers on 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/abort_signal.h"
#include "net/errors.h"
#include "base/exchange_record.h"
#include "net/http_exchange.h"
#include "tests/support/listener_nobody_accepts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

using base::ExchangeRecord;
using net::HttpExchange;
using testing::StartsWith;
using testsupport::ListenerNobodyAccepts;
using testsupport::Reply;
using testsupport::TestCert;
using testsupport::TestPki;
using testsupport::TlsServer;
using testsupport::TlsServerOptions;
using Clock = std::chrono::steady_clock;

constexpr char kPath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
constexpr char kEnvelope[] = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope/>";
// For waits in which nothing is expected to arrive, so a slow machine cannot upset them. The send
// time-out test spells the 200 out in its expected message, so the two change together.
constexpr auto kShort = std::chrono::milliseconds(200);
// The time-out where a reply, or its head, comes at once and the rest never
// does: room for it to come on a loaded machine, and still a short wait.
constexpr auto kRoomForAReply = std::chrono::milliseconds(3000);
// More than a loopback connection's buffers hold when the other side reads
// nothing (the receive buffer grows only as it is read).
constexpr std::size_t kStallingBodyBytes = 64 * 1024 * 1024;

// An empty list gives a default VersionSet. The handshake table expects that one to connect to a
// TLS 1.2 and to a TLS 1.3 server alike, so empty stands for no restriction, not for nothing
// allowed.
tls::VersionSet Set(std::initializer_list<tls::Version> members)
{
    tls::VersionSet set;
    for (const tls::Version m : members) set.Include(m);
    return set;
}

// What a call ended with: the reply body, or the exact class and text of
// the error.
struct Outcome {
    std::string error;  // class name; empty when the call returned
    std::string text;   // the reply body or the error message
    // Compares class and text together, so an EXPECT_EQ on an Outcome pins the exact message.
    // Where part of the text comes from a library, the tests compare the two members separately
    // and match just the start of the text.
    friend bool operator==(const Outcome&, const Outcome&) = default;
    // GoogleTest prints a failed comparison through this, for example: HttpClientError: "Error
    // sending data: ...", or returned: "<reply/>".
    friend std::ostream& operator<<(std::ostream& out, const Outcome& o)
    {
        return out << (o.error.empty() ? "returned" : o.error) << ": \"" << o.text << "\"";
    }
};

Outcome Returned(std::string body) { return {"", std::move(body)}; }

// The most derived class of the exchange's errors.
std::string ClassOf(const base::Error& e)
{
    // dynamic_cast also succeeds for a base of the thrown class, so the order decides the answer.
    // A class has to be tested before any class it derives from, or the base's name would be
    // returned for it.
    if (dynamic_cast<const base::AbortError*>(&e)) return "AbortError";
    if (dynamic_cast<const net::CertificateError*>(&e)) return "CertificateError";
    if (dynamic_cast<const net::HttpClientError*>(&e)) return "HttpClientError";
    if (dynamic_cast<const net::HttpRequestError*>(&e)) return "HttpRequestError";
    if (dynamic_cast<const net::HttpResponseError*>(&e)) return "HttpResponseError";
    if (dynamic_cast<const net::HttpError*>(&e)) return "HttpError";
    if (dynamic_cast<const net::TransportError*>(&e)) return "TransportError";
    return "Exception";
}

// Turns a call into a value that can be compared, whether it returned or threw. An exception that
// is not a base::Error passes through and fails the test, since no expected outcome could describe
// it.
template <class Call>
Outcome OutcomeOf(Call&& call)
{
    try {
        return Returned(call());
    } catch (const base::Error& e) {
        return {ClassOf(e), e.what()};
    }
}

class HttpsExchange : public testing::Test {
protected:
    // Runs before each test of the fixture, so it also covers the clients that tests build without
    // ClientOf. Both spellings are removed because libcurl reads the lower-case and the upper-case
    // names.
    void SetUp() override
    {
        // The exchange honours the system's proxy settings; these servers
        // are reached directly.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    }

    // A client of server that trusts the test CA.
    static HttpExchange ClientOf(const TlsServer& server, const std::string& path = kPath)
    {
        HttpExchange client;
        client.URL(server.Url(path));
        // The test servers' certificates come from the test CA, which the system does not know.
        // Without this file the handshake would end in a CertificateError, as the last row of
        // CertificateThatFailsIsNotAccepted shows.
        client.Settings().caFile = TestPki::Get().CaFile().string();
        return client;
    }

    // Both members of Execute's argument get the same text, so a test can compare the bytes the
    // server received and the body in the record with one string.
    static Outcome Post(HttpExchange& client, const std::string& body = kEnvelope)
    {
        return OutcomeOf([&] { return client.Execute({body, body}); });
    }
};

TEST_F(HttpsExchange, SendsThePostWithExactlyItsHeadersAndWholeBody)
{
    TlsServer server;
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server, std::string(kPath) + "?probe=1");
    // Non-ASCII bytes, and past the size at which libcurl would ask for
    // 100-continue.
    std::string body = "<?xml version=\"1.0\"?><nome>Farmácia Popular</nome>";
    // The filler alone is 1,572,864 bytes. An Expect header asking for 100-continue would show up
    // as an extra name in the list compared below.
    body.append(1536 * 1024, 'x');

    EXPECT_EQ(Post(client, body), Returned("<reply/>"));

    const auto requests = server.Requests();
    // An ASSERT, because the next line indexes the vector: with no request received, going on
    // would read past its end.
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, std::string(kPath) + "?probe=1");
    EXPECT_EQ(r.version, "HTTP/1.1");
    std::vector<std::string> names;
    // Header names are case-insensitive and their order carries no meaning here, so they are
    // lowered and sorted before comparing. As the whole list is compared, an additional, missing
    // or repeated header fails the test.
    for (const auto& [name, value] : r.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        names.push_back(lower);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"accept", "content-length", "content-type", "host", "soapaction",
                                                "user-agent"}));
    EXPECT_EQ(r.Header("Host"), "127.0.0.1:" + std::to_string(server.Port()));
    // The literal and the macro are joined by the preprocessor's string concatenation, so
    // QUINTARO_VERSION has to be defined as a quoted string literal.
    EXPECT_EQ(r.Header("User-Agent"), "Quintaro-SOAP/" QUINTARO_VERSION);
    EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
    // With no action set the header is still sent, and its value is two quote characters, not
    // nothing.
    EXPECT_EQ(r.Header("SOAPAction"), "\"\"");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    // The length counts bytes, not characters: the "á" in the body takes two in UTF-8, and
    // std::string::size counts both.
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(body.size()));
    // Compared inside EXPECT_TRUE so that a failure prints the received size, not two bodies of
    // one and a half megabytes.
    EXPECT_TRUE(r.body == body) << "body differs; " << r.body.size() << " bytes received";
}

TEST_F(HttpsExchange, QuotesTheSoapActionItIsGiven)
{
    TlsServer server;
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server);
    // The action is given bare and the exchange adds the quotes. Quotes passed in here would be a
    // different input, which this test does not cover.
    client.SOAPAction("urn:executarEstorno");
    EXPECT_EQ(Post(client), Returned("<reply/>"));
    EXPECT_EQ(server.Requests().at(0).Header("SOAPAction"), "\"urn:executarEstorno\"");
}

TEST_F(HttpsExchange, GetFetchesADocumentWithoutBody)
{
    TlsServer server;
    server.Enqueue(Reply::Xml("<definitions/>"));
    HttpExchange client = ClientOf(server);
    // Get takes the whole address as its argument, and the path set by ClientOf plays no part. The
    // CA file still comes from the client's settings.
    EXPECT_EQ(OutcomeOf([&] { return client.Get(server.Url("/service?wsdl")); }), Returned("<definitions/>"));
    const auto r = server.Requests().at(0);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, "/service?wsdl");
    // nullopt means the header is absent, which differs from a header with an empty value. A GET
    // must carry neither a length nor a SOAPAction.
    EXPECT_EQ(r.Header("Content-Length"), std::nullopt);
    EXPECT_EQ(r.Header("SOAPAction"), std::nullopt);
    EXPECT_EQ(r.body, "");
}

// Pairs the versions a server speaks with the set a client allows. A set may have gaps: with {TLS
// 1.0, TLS 1.2} a server that speaks just TLS 1.1 still gets to choose it, and the exchange must
// then refuse the choice itself, with a text that names the version and the allowed ones.
TEST_F(HttpsExchange, HandshakeKeepsToTheSecureProtocolSet)
{
    using P = tls::Version;
    // Only the start of the message, as the words after the code come from the TLS library. 35 is
    // libcurl's code for a handshake that failed.
    const char* refused = "Error sending data: (35) ";
    const struct {
        const char* name;
        int serverMin, serverMax;
        tls::VersionSet set;
        const char* failure;  // null: the call succeeds
    } cases[] = {
        {"TLS 1.2 server, {TLS 1.2}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::TLS12}), nullptr},
        {"TLS 1.2 server, empty set", TLS1_2_VERSION, TLS1_2_VERSION, Set({}), nullptr},
        {"TLS 1.2 server, {TLS 1.1}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::TLS11}), refused},
        {"TLS 1.3 server, {TLS 1.2}", TLS1_3_VERSION, TLS1_3_VERSION, Set({P::TLS12}), refused},
        {"TLS 1.3 server, empty set", TLS1_3_VERSION, TLS1_3_VERSION, Set({}), nullptr},
        {"TLS 1.0 server, {TLS 1.0}", TLS1_VERSION, TLS1_VERSION, Set({P::TLS10}), nullptr},
        {"TLS 1.2 server, {TLS 1.0, TLS 1.2}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::TLS10, P::TLS12}), nullptr},
        {"TLS 1.0 server, {TLS 1.0, TLS 1.2}", TLS1_VERSION, TLS1_VERSION, Set({P::TLS10, P::TLS12}), nullptr},
        {"TLS 1.2 server, {SSL 3.0, TLS 1.2}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::SSL3, P::TLS12}), nullptr},
        {"TLS 1.1 server, {TLS 1.0, TLS 1.2}", TLS1_1_VERSION, TLS1_1_VERSION, Set({P::TLS10, P::TLS12}),
         "Error sending data: (35) The server chose TLS 1.1, which is not among the allowed versions "
         "(TLS 1.0, TLS 1.2)"},
        {"TLS 1.0-1.2 server, all five", TLS1_VERSION, TLS1_2_VERSION, tls::VersionSet::FromBits(0x1F), nullptr},
        {"TLS 1.3 server, TLS 1.0 to 1.3", TLS1_3_VERSION, TLS1_3_VERSION, Set({P::TLS10, P::TLS11, P::TLS12, P::TLS13}),
         nullptr},
        {"TLS 1.0 server, TLS 1.0 to 1.3", TLS1_VERSION, TLS1_VERSION, Set({P::TLS10, P::TLS11, P::TLS12, P::TLS13}),
         nullptr},
        {"TLS 1.3 server, {TLS 1.3}", TLS1_3_VERSION, TLS1_3_VERSION, Set({P::TLS13}), nullptr},
        {"TLS 1.2 server, {TLS 1.3}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::TLS13}), refused},
        {"TLS 1.2 server, {TLS 1.0, TLS 1.3}", TLS1_2_VERSION, TLS1_2_VERSION, Set({P::TLS10, P::TLS13}),
         "Error sending data: (35) The server chose TLS 1.2, which is not among the allowed versions "
         "(TLS 1.0, TLS 1.3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A server's version limits are given when it is built, so each case has a server of its
        // own. The reply is queued for the failing cases too: a handshake that wrongly succeeds
        // then shows as a returned reply.
        TlsServer server({.minVersion = c.serverMin, .maxVersion = c.serverMax});
        server.Enqueue(Reply::Xml("<reply/>"));
        HttpExchange client = ClientOf(server);
        client.SecureProtocols(c.set);
        const Outcome outcome = Post(client);
        if (!c.failure) {
            EXPECT_EQ(outcome, Returned("<reply/>"));
            continue;
        }
        EXPECT_EQ(outcome.error, "HttpClientError");
        // A prefix match serves both kinds of row: the short one that stops after the code, and
        // the full sentences about the version the server chose.
        EXPECT_THAT(outcome.text, StartsWith(c.failure));
        // The refusal has to come before the POST leaves. This matters most in the rows with a
        // gap, where the two sides do agree on a version and the exchange rejects it afterwards.
        EXPECT_TRUE(server.Requests().empty());
    }
}

// SSL 2.0 and SSL 3.0 cannot be offered by the TLS library, so a set with nothing else leaves no
// version at all. That must be an error: treating it like the empty set would quietly lift the
// restriction the caller asked for.
TEST_F(HttpsExchange, SetOfOnlySslVersionsFailsBeforeConnecting)
{
    using P = tls::Version;
    const struct {
        tls::VersionSet set;
        const char* text;
    } cases[] = {
        {Set({P::SSL3}), "Error sending data: (4) No protocol version to offer: SSL 3.0 is not supported by this "
                         "TLS library"},
        {Set({P::SSL2, P::SSL3}), "Error sending data: (4) No protocol version to offer: SSL 2.0 and SSL 3.0 are "
                                  "not supported by this TLS library"},
    };
    TlsServer server;
    for (const auto& c : cases) {
        HttpExchange client = ClientOf(server);
        client.SecureProtocols(c.set);
        EXPECT_EQ(Post(client), (Outcome{"HttpClientError", c.text}));
    }
    // One server serves both cases, so this single count shows that neither of them opened a
    // connection.
    EXPECT_EQ(server.Connections(), 0);
}

// Every reason for refusing a certificate gives the same class and text. The row with a restricted
// set makes sure that choosing the protocol versions does not switch the verification off.
TEST_F(HttpsExchange, CertificateThatFailsIsNotAccepted)
{
    const struct {
        const char* name;
        TestCert cert;
        bool trustTestCa;
        tls::VersionSet set;
    } cases[] = {
        {"issued for another host", TestCert::OtherHost, true, {}},
        {"expired", TestCert::Expired, true, {}},
        {"expired, with a restricted set", TestCert::Expired, true, Set({tls::Version::TLS12})},
        {"self-signed", TestCert::SelfSigned, true, {}},
        {"issuer the system does not trust", TestCert::Localhost, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server({.cert = c.cert});
        server.Enqueue(Reply::Xml("<reply/>"));
        HttpExchange client = ClientOf(server);
        // ClientOf has already named the test CA. Clearing the setting leaves the system's own
        // trust store, which does not know that CA, so an otherwise good certificate is refused.
        if (!c.trustTestCa) client.Settings().caFile.clear();
        client.SecureProtocols(c.set);
        EXPECT_EQ(Post(client), (Outcome{"CertificateError", "Server Certificate not accepted"}));
        // The connection was made, but no request may have arrived: the envelope must not go to a
        // server whose certificate was refused.
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(HttpsExchange, UnreadableCaFileFailsBeforeConnecting)
{
    TlsServer server;
    HttpExchange client = ClientOf(server);
    client.Settings().caFile = "/nonexistent/ca.pem";
    // 77 is libcurl's code for a CA file it cannot use. The message names the path, so a wrong
    // setting can be told from a certificate that was refused, which is a CertificateError.
    EXPECT_EQ(Post(client), (Outcome{"HttpClientError",
                                     "Error sending data: (77) error setting certificate file: /nonexistent/ca.pem"}));
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpsExchange, CaFileWithoutCertificatesIsRefusedWithTheSameText)
{
    const testsupport::TempDir folder;
    const auto empty = folder.path() / "empty.pem";
    const auto notPem = folder.path() / "not-pem.pem";
    // Opening the stream creates the file, and nothing is written to it. Both streams are
    // temporaries, closed at the end of their statement, so the contents are on disk before a
    // client opens the file.
    std::ofstream(empty).flush();
    std::ofstream(notPem) << "not a certificate\n";
    const struct {
        const char* name;
        std::filesystem::path file;
        // A folder and an empty file can be told from the file system alone. A file with other
        // text in it shows its fault when the certificates are loaded, and by then a connection
        // may exist.
        bool beforeConnecting;  // false: found out only once the handshake needs it
    } cases[] = {
        {"a folder", folder.path(), true},
        {"an empty file", empty, true},
        {"a file holding no certificate", notPem, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server;
        server.Enqueue(Reply::Xml("<reply/>"));
        HttpExchange client = ClientOf(server);
        client.Settings().caFile = c.file.string();
        EXPECT_EQ(Post(client), (Outcome{"HttpClientError",
                                         "Error sending data: (77) error setting certificate file: " + c.file.string()}));
        // For the file without a certificate the number of connections is left open. What holds
        // for all three rows is that no request was sent.
        if (c.beforeConnecting) {
            EXPECT_EQ(server.Connections(), 0);
        }
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(HttpsExchange, FollowsFiveRedirectionsWithThePost)
{
    TlsServer server;
    // Replies are handed out in the order they are queued: five redirections to /hop1 up to /hop5,
    // then the document. That makes six requests, the first to the original path and requests[5]
    // to /hop5.
    for (int hop = 1; hop <= 5; ++hop) server.Enqueue(Reply::Redirect(307, "/hop" + std::to_string(hop)));
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server);

    EXPECT_EQ(Post(client), Returned("<reply/>"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[5].target, "/hop5");
    for (const auto& r : requests) {
        // Status 307 keeps the method and the body, so the whole envelope has to be sent again on
        // every hop.
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.body, kEnvelope);
    }
}

TEST_F(HttpsExchange, SixthRedirectionIsAnError)
{
    TlsServer server;
    // Six redirections against a limit of five. The first five are followed, which makes six
    // requests; the sixth is received but its target is not asked for, so the document queued
    // behind it stays unused.
    for (int hop = 1; hop <= 6; ++hop) server.Enqueue(Reply::Redirect(302, "/hop" + std::to_string(hop)));
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server);

    EXPECT_EQ(Post(client), (Outcome{"HttpRequestError", "Maximum number of redirections (5) exceeded"}));
    EXPECT_EQ(server.Requests().size(), 6u);
}

TEST_F(HttpsExchange, RedirectionTurnsThePostIntoAGetOrRepeatsIt)
{
    const struct {
        int status;
        bool repeatsPost;
    } cases[] = {{301, false}, {302, false}, {303, false}, {307, true}, {308, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        TlsServer server;
        // A full address here, where the other tests give a bare path: both forms of Location have
        // to be followed.
        server.Enqueue(Reply::Redirect(c.status, server.Url("/moved")));
        server.Enqueue(Reply::Xml("<reply/>"));
        HttpExchange client = ClientOf(server);

        EXPECT_EQ(Post(client), Returned("<reply/>"));

        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        const auto& second = requests[1];
        EXPECT_EQ(second.target, "/moved");
        if (c.repeatsPost) {
            EXPECT_EQ(second.method, "POST");
            EXPECT_EQ(second.body, kEnvelope);
            // The size is taken from a std::string because sizeof on the array would count the
            // terminating zero byte as well, one more than is sent.
            EXPECT_EQ(second.Header("Content-Length"), std::to_string(std::string(kEnvelope).size()));
        } else {
            EXPECT_EQ(second.method, "GET");
            EXPECT_EQ(second.body, "");
            // When the POST becomes a GET its length header must go as well as its body. A GET
            // still announcing a length would leave the server waiting for bytes that do not come.
            EXPECT_EQ(second.Header("Content-Length"), std::nullopt);
        }
    }
}

TEST_F(HttpsExchange, RedirectionToPlainHttpIsNotFollowed)
{
    TlsServer server;
    // The plain address names the TLS server's own port. A client that followed it would therefore
    // show up here as a second connection, which the count below rules out.
    server.Enqueue(Reply::Redirect(302, "http://127.0.0.1:" + std::to_string(server.Port()) + "/plain"));
    HttpExchange client = ClientOf(server);

    // A redirection that is not followed counts as the final reply, so the caller gets its reason
    // and status, 302, with the address it called and not the one in Location.
    EXPECT_EQ(Post(client), (Outcome{"TransportError", "Found (302) - '" + client.URL() + "'"}));
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpsExchange, CookiesLastForOneCallOnly)
{
    TlsServer server;
    Reply setsCookie = Reply::Redirect(302, "/next");
    // Path=/ makes the cookie valid for /next. Without it the cookie would belong to the folder of
    // the service's path and would not be sent on the second hop.
    setsCookie.headers.emplace_back("Set-Cookie", "JSESSIONID=abc123; Path=/");
    server.Enqueue(setsCookie);
    server.Enqueue(Reply::Xml("<first/>"));
    server.Enqueue(Reply::Xml("<second/>"));
    HttpExchange client = ClientOf(server);

    EXPECT_EQ(Post(client), Returned("<first/>"));
    EXPECT_EQ(Post(client), Returned("<second/>"));

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The three requests are the first call's two hops and the second call. The cookie set by the
    // redirection travels within the first call and is gone in the next, although both use the
    // same client.
    EXPECT_EQ(requests[1].Header("Cookie"), "JSESSIONID=abc123");
    EXPECT_EQ(requests[2].Header("Cookie"), std::nullopt);
    // Nor is the connection kept for the next call.
    EXPECT_EQ(server.Connections(), 2);
}

// A SOAP fault often comes with status 500. Its body is not returned even though it is XML: the
// status decides, and the caller gets an error made of reason, status and address.
TEST_F(HttpsExchange, StatusOf300OrAboveNamesTheFinalStatusAndTheEndpoint)
{
    Reply fault = Reply::Xml("<SOAP-ENV:Envelope><SOAP-ENV:Body><SOAP-ENV:Fault><faultstring>Falha</faultstring>"
                             "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>");
    fault.statusLine = "HTTP/1.1 500 Internal Server Error";
    Reply unavailable;
    unavailable.statusLine = "HTTP/1.1 503 Service Unavailable";

    {
        TlsServer server;
        server.Enqueue(fault);
        HttpExchange client = ClientOf(server);
        EXPECT_EQ(Post(client), (Outcome{"TransportError", "Internal Server Error (500) - '" + client.URL() + "'"}));
    }
    {
        // After a redirection: the last status line, the address the call was made to.
        TlsServer server;
        // client.URL() keeps the address it was given, so the message names the original endpoint
        // although the 503 came from /elsewhere.
        server.Enqueue(Reply::Redirect(302, "/elsewhere"));
        server.Enqueue(unavailable);
        HttpExchange client = ClientOf(server);
        EXPECT_EQ(Post(client), (Outcome{"TransportError", "Service Unavailable (503) - '" + client.URL() + "'"}));
    }
}

// A reply is refused when its type is exactly text/html or text/plain, in any letter case. With a
// parameter behind it, as in "text/html; charset=utf-8", it is accepted, and so is a reply without
// the header. The message repeats the type as it was sent, so TEXT/PLAIN stays in capitals.
TEST_F(HttpsExchange, PlainTextOrHtmlRepliesAreRefused)
{
    const struct {
        const char* contentType;  // null: no Content-Type header
        bool refused;
    } cases[] = {
        {"text/html", true},
        {"TEXT/PLAIN", true},
        {"text/html; charset=utf-8", false},
        {"text/plain;charset=ISO-8859-1", false},
        {"text/xml; charset=utf-8", false},
        {"application/soap+xml", false},
        {nullptr, false},
    };
    for (const auto& c : cases) {
        // The null of the last row must not reach the trace message, which needs a real string.
        SCOPED_TRACE(c.contentType ? c.contentType : "(none)");
        TlsServer server;
        Reply reply;
        if (c.contentType) reply.headers.emplace_back("Content-Type", c.contentType);
        reply.body = "<reply/>";
        server.Enqueue(reply);
        HttpExchange client = ClientOf(server);
        // The type is joined into the text only in the refused branch. A row with a null type must
        // therefore have refused set to false, or a null pointer would be added to a string.
        const Outcome expected =
            c.refused ? Outcome{"TransportError", std::string("Received content of invalid Content-Type setting: ") +
                                                     c.contentType + " - SOAP expects \"text/xml\""}
                      : Returned("<reply/>");
        EXPECT_EQ(Post(client), expected);
    }
}

TEST_F(HttpsExchange, EmptyReplyBodyIsAnError)
{
    TlsServer server;
    // Status and type are both good here, so the missing body alone has to cause the error.
    // Otherwise the caller would get an empty string to parse.
    server.Enqueue(Reply::Xml(""));
    HttpExchange client = ClientOf(server);
    EXPECT_EQ(Post(client), (Outcome{"TransportError", "Invalid HTTP Response: Length is 0"}));
}

TEST_F(HttpsExchange, ReplyBodyBreakingOffIsAReadErrorAndNotRetried)
{
    TlsServer server;
    Reply broken = Reply::Xml("<reply>" + std::string(4096, 'x') + "</reply>");
    // The head promises the full length and the connection closes before that is reached, so the
    // client can tell a cut reply from a complete one.
    broken.mode = Reply::Mode::CloseMidBody;
    server.Enqueue(broken);
    HttpExchange client = ClientOf(server);

    const Outcome outcome = Post(client);
    EXPECT_EQ(outcome.error, "HttpResponseError");
    EXPECT_THAT(outcome.text, StartsWith("Error reading data: ("));
    // A single request on a single connection. The server may already have acted on the POST, so
    // sending it again after a broken reply could carry the operation out twice.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(HttpsExchange, OversizedReplyIsRefused)
{
    const std::string refusal = "Error reading data: (63) The reply is larger than the 16777216 bytes accepted";
    {
        // Declared by its length: refused before the body is read.
        TlsServer server;
        Reply declared = Reply::Xml("<reply/>");
        // One byte over the limit of 16,777,216. The real body is 8 bytes and stalls, so a client
        // that went on reading would end in a time-out and not in this refusal.
        declared.headers.emplace_back("Content-Length", std::to_string(16 * 1024 * 1024 + 1));
        declared.mode = Reply::Mode::StallMidBody;
        server.Enqueue(declared);
        HttpExchange client = ClientOf(server);
        EXPECT_EQ(Post(client), (Outcome{"HttpResponseError", refusal}));
    }
    {
        // Sent in chunks without a length: refused when the limit is passed.
        TlsServer server;
        Reply chunked;
        chunked.headers = {{"Content-Type", "text/xml"}, {"Transfer-Encoding", "chunked"}};
        // One chunk holds everything, laid out as HTTP/1.1 asks: the size in hexadecimal, here
        // 1000001, a line break, the data, a line break, and a chunk of size 0 to end. No length
        // is declared, so the client has to count as it reads.
        const std::size_t size = 16 * 1024 * 1024 + 1;
        char sizeLine[32];
        std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", size);
        chunked.body = sizeLine + std::string(size, 'x') + "\r\n0\r\n\r\n";
        server.Enqueue(chunked);
        HttpExchange client = ClientOf(server);
        EXPECT_EQ(Post(client), (Outcome{"HttpResponseError", refusal}));
    }
}

TEST_F(HttpsExchange, ServerThatNeverAnswersTimesOutReceiving)
{
    // Also after a redirection, whether it turned the POST into a GET or not.
    for (const int redirection : {0, 302, 307}) {
        SCOPED_TRACE(redirection);
        TlsServer server;
        // 0 stands for no redirection at all, and then the silent reply is the first one queued.
        if (redirection) server.Enqueue(Reply::Redirect(redirection, "/moved"));
        Reply silent;
        silent.mode = Reply::Mode::NeverAnswer;
        server.Enqueue(silent);
        HttpExchange client = ClientOf(server);
        // With a redirection the first reply must arrive inside the same time-out, so those cases
        // get the longer one. Without it nothing is due to arrive, and the short wait is enough.
        const std::chrono::milliseconds timeOut = redirection ? kRoomForAReply : kShort;
        client.Settings().receiveTimeout = timeOut;

        EXPECT_EQ(Post(client), (Outcome{"HttpClientError", "Error receiving data: (28) Timed out: no reply within "
                                                                        + std::to_string(timeOut.count()) + " milliseconds"}));
        // The server did receive the last request. This is what sets the receive time-out apart
        // from the send one, where the request could not be delivered.
        EXPECT_EQ(server.Requests().size(), redirection ? 2u : 1u);
    }
}

TEST_F(HttpsExchange, RequestThatCannotBeSentTimesOutSending)
{
    // The server reads nothing: the body fills both sides' buffers and stalls.
    TlsServerOptions notReading;
    notReading.readsRequests = false;
    TlsServer server(notReading);
    HttpExchange client = ClientOf(server);
    // The send time-out alone is shortened. The connection and the handshake keep their default
    // limits, so a slow machine does not end the call before the stage under test.
    client.Settings().sendTimeout = kShort;

    EXPECT_EQ(Post(client, std::string(kStallingBodyBytes, 'x')),
              (Outcome{"HttpClientError",
                       "Error sending data: (28) Timed out: the request could not be sent within 200 milliseconds"}));
}

TEST_F(HttpsExchange, ReplyThatStallsMidBodyTimesOutReading)
{
    TlsServer server;
    Reply stalled = Reply::Xml("<reply>" + std::string(4096, 'x') + "</reply>");
    stalled.mode = Reply::Mode::StallMidBody;
    server.Enqueue(stalled);
    HttpExchange client = ClientOf(server);
    // The same setting also limits the body. Once the head has arrived the error changes from
    // HttpClientError, "receiving", to HttpResponseError, "reading". The 3000 in the text below is
    // this constant's value.
    client.Settings().receiveTimeout = kRoomForAReply;

    EXPECT_EQ(Post(client),
              (Outcome{"HttpResponseError",
                       "Error reading data: (28) Timed out: the reply was not complete within 3000 milliseconds"}));
}

// A listening socket nobody accepts from: the connection is made by the
// kernel, the TLS handshake never answered.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address was zeroed, so its port is 0 and bind lets the kernel pick a free one.
        // getsockname then fills in the real port, which is why it comes last in the chain below.
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 4) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("SilentListener: cannot listen");
        // The socket call gives the port in network byte order, and the address text needs it in
        // the machine's own.
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { close(fd_); }
    // The object owns its descriptor. A copy would close the same number a second time, by when it
    // might belong to another socket.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + kPath; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST_F(HttpsExchange, HandshakeNeverAnsweredTimesOutConnecting)
{
    SilentListener listener;
    HttpExchange client;
    client.URL(listener.Url());
    client.Settings().caFile = TestPki::Get().CaFile().string();
    // The TCP connection itself succeeds at once, so this shows that the connect time-out also
    // covers the TLS handshake.
    client.Settings().connectTimeout = kShort;

    const Outcome outcome = Post(client);
    EXPECT_EQ(outcome.error, "HttpClientError");
    EXPECT_THAT(outcome.text, StartsWith("Error sending data: (28) "));
}

TEST_F(HttpsExchange, RefusedConnectionIsASendError)
{
    std::string url;
    {
        // Borrows a free port and gives it back: the listener is closed at the end of this block,
        // and the port then refuses connections. The address has to be copied out first. 7 is
        // libcurl's code for a connection that failed.
        SilentListener closedAgain;
        url = closedAgain.Url();
    }
    HttpExchange client;
    client.URL(url);
    client.Settings().caFile = TestPki::Get().CaFile().string();

    const Outcome outcome = Post(client);
    EXPECT_EQ(outcome.error, "HttpClientError");
    EXPECT_THAT(outcome.text, StartsWith("Error sending data: (7) "));
}

TEST_F(HttpsExchange, PlainHttpAddressIsRefused)
{
    HttpExchange client;
    // Code 1 is libcurl's for a protocol it will not use. Had the client tried to connect to this
    // port and been refused, the code would be 7, so the scheme was rejected first.
    client.URL("http://127.0.0.1:1/soap");
    const Outcome outcome = Post(client);
    EXPECT_EQ(outcome.error, "HttpClientError");
    EXPECT_THAT(outcome.text, StartsWith("Error sending data: (1) "));
}

// The records a client hands over, in order.
struct Recorded {
    std::vector<ExchangeRecord> records;
    base::ExchangeObserver Observer()
    {
        // Each record is copied, so it can be examined after the call. The function holds a
        // pointer to this object, which must stay where it is while the client makes calls.
        return [this](const ExchangeRecord& record) { records.push_back(record); };
    }
};

// A certificate's expiry as OpenSSL prints it ("Jan  5 12:00:00 2027 GMT").
std::string PrintedNotAfter(const std::filesystem::path& certFile)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_file(certFile.c_str(), "r"), &BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr, &X509_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
    // When a step fails the result is a word that no printed date can equal, so the comparison in
    // the test fails and nothing is read through a null pointer.
    if (!cert || !out || ASN1_TIME_print(out.get(), X509_get0_notAfter(cert.get())) != 1) return "unreadable";
    char* text = nullptr;
    // The text lies in the BIO's own memory without a terminating zero. It is therefore copied by
    // its length, and before the BIO is freed on return.
    const long size = BIO_get_mem_data(out.get(), &text);
    return std::string(text, static_cast<std::size_t>(size));
}

// A time as OpenSSL prints a certificate's.
std::string Printed(std::chrono::system_clock::time_point when)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    // %e pads the day with a space, as OpenSSL does, giving "Jan  5" and not "Jan 05". strftime
    // returns the number of characters without the zero byte, which is just the length the string
    // needs.
    return std::string(text, std::strftime(text, sizeof text, "%b %e %H:%M:%S %Y GMT", &parts));
}

// The lines of a request's head as the server received it.
std::vector<std::string> HeadLines(const testsupport::ReceivedRequest& r)
{
    // The request line is put together again from its parts and the headers follow in the order
    // received, without line ends: the form in which a record keeps them.
    std::vector<std::string> lines{r.method + " " + r.target + " " + r.version};
    for (const auto& [name, value] : r.headers) lines.push_back(name + ": " + value);
    return lines;
}

TEST_F(HttpsExchange, RecordNamesTheTlsSessionAndTheServerCertificate)
{
    // Ciphers neither side would choose first, so that the record can only
    // have them from the session.
    const struct {
        const char* name;
        int version;
        // OpenSSL sets the ciphers up to TLS 1.2 and the suites of TLS 1.3 separately, so each row
        // fills the one its version uses and leaves the other empty.
        const char* cipherList;
        const char* cipherSuites;
        const char* expectedVersion;
        const char* expectedCipher;
    } cases[] = {
        {"TLS 1.2", TLS1_2_VERSION, "ECDHE-ECDSA-CHACHA20-POLY1305", "", "TLS 1.2", "ECDHE-ECDSA-CHACHA20-POLY1305"},
        {"TLS 1.3", TLS1_3_VERSION, "", "TLS_CHACHA20_POLY1305_SHA256", "TLS 1.3", "TLS_CHACHA20_POLY1305_SHA256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServerOptions options;
        options.minVersion = options.maxVersion = c.version;
        options.cipherList = c.cipherList;
        options.cipherSuites = c.cipherSuites;
        TlsServer server(options);
        server.Enqueue(Reply::Xml("<reply/>"));
        HttpExchange client = ClientOf(server);
        Recorded recorded;
        client.OnExchange(recorded.Observer());

        EXPECT_EQ(Post(client), Returned("<reply/>"));

        ASSERT_EQ(recorded.records.size(), 1u);
        const ExchangeRecord& r = recorded.records[0];
        EXPECT_EQ(r.tlsVersion, c.expectedVersion);
        EXPECT_EQ(r.cipher, c.expectedCipher);
        EXPECT_EQ(r.certSubject, "CN=localhost,O=Quintaro tests");
        EXPECT_EQ(r.certIssuer, "CN=Quintaro Test CA,O=Quintaro tests");
        ASSERT_TRUE(r.certNotAfter.has_value());
        // The two texts come by different ways: one from the time the record holds, the other from
        // the certificate file through OpenSSL. A mistake in converting the time, such as a shift
        // by a time zone, makes them differ.
        EXPECT_EQ(Printed(*r.certNotAfter), PrintedNotAfter(TestPki::Get().Files(TestCert::Localhost).cert));
        EXPECT_EQ(r.error, "");
    }
}

TEST_F(HttpsExchange, RecordHoldsEveryHeadAndBothBodies)
{
    TlsServer server;
    // A 307, so both hops are POSTs with their own heads. The header X-Hop marks the first reply
    // in the list of response headers.
    Reply redirect = Reply::Redirect(307, "/moved");
    redirect.headers.emplace_back("X-Hop", "first");
    server.Enqueue(redirect);
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server);
    Recorded recorded;
    client.OnExchange(recorded.Observer());

    const auto before = std::chrono::system_clock::now();
    EXPECT_EQ(Post(client), Returned("<reply/>"));
    const auto after = std::chrono::system_clock::now();

    ASSERT_EQ(recorded.records.size(), 1u);
    const ExchangeRecord& r = recorded.records[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.url, server.Url("/moved"));
    EXPECT_GE(r.started, before);
    // The start is a system clock time, and start plus duration must lie between the two readings
    // taken around the call.
    EXPECT_LE(r.started + r.duration, after);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> sent = HeadLines(requests[0]);
    // One record covers the whole call: the heads of both hops follow each other, every one opened
    // by its request line. The replies are listed the same way, while statusLine holds the last
    // one alone.
    for (const std::string& line : HeadLines(requests[1])) sent.push_back(line);
    EXPECT_EQ(r.requestHeaders, sent);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.responseHeaders,
              (std::vector<std::string>{"HTTP/1.1 307 Temporary Redirect", "Location: /moved", "X-Hop: first",
                                        "Content-Length: 0", "HTTP/1.1 200 OK",
                                        "Content-Type: text/xml; charset=utf-8", "Content-Length: 8"}));
    // The body is kept once, though it was sent on both hops.
    EXPECT_EQ(r.requestBody, kEnvelope);
    EXPECT_EQ(r.responseBody, "<reply/>");
    EXPECT_EQ(r.error, "");
}

TEST_F(HttpsExchange, RecordNamesTheLastHopsMethodAndAddress)
{
    TlsServer server;
    server.Enqueue(Reply::Redirect(303, "/other"));
    server.Enqueue(Reply::Xml("<reply/>"));
    server.Enqueue(Reply::Xml("<definitions/>"));
    HttpExchange client = ClientOf(server);
    Recorded recorded;
    client.OnExchange(recorded.Observer());

    EXPECT_EQ(Post(client), Returned("<reply/>"));
    EXPECT_EQ(OutcomeOf([&] { return client.Get(server.Url("/service?wsdl")); }), Returned("<definitions/>"));

    ASSERT_EQ(recorded.records.size(), 2u);
    // A 303 turns the POST into a GET.
    EXPECT_EQ(recorded.records[0].method, "GET");
    EXPECT_EQ(recorded.records[0].url, server.Url("/other"));
    // The record mixes two views: method and address are those of the last hop, while the body is
    // the one the caller handed over, even though the final GET carried none.
    EXPECT_EQ(recorded.records[0].requestBody, kEnvelope);
    const ExchangeRecord& get = recorded.records[1];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.url, server.Url("/service?wsdl"));
    ASSERT_FALSE(get.requestHeaders.empty());
    EXPECT_EQ(get.requestHeaders[0], "GET /service?wsdl HTTP/1.1");
    EXPECT_EQ(get.requestBody, "");
    EXPECT_EQ(get.responseBody, "<definitions/>");
}

TEST_F(HttpsExchange, RecordKeepsTheBodyOfAReplyRefusedByItsStatus)
{
    const std::string faultBody = "<SOAP-ENV:Envelope><SOAP-ENV:Body><SOAP-ENV:Fault><faultstring>Falha</faultstring>"
                                  "</SOAP-ENV:Fault></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    Reply fault = Reply::Xml(faultBody);
    fault.statusLine = "HTTP/1.1 500 Internal Server Error";
    // A body that stops half-way: the status decides all the same, once
    // the wait for the rest is over.
    Reply stalled = Reply::Xml(faultBody);
    stalled.statusLine = "HTTP/1.1 503 Service Unavailable";
    stalled.mode = Reply::Mode::StallMidBody;
    const struct {
        const char* name;
        Reply reply;
        const char* status;
        // What has arrived must be kept even when the reply is incomplete. For the stalled reply
        // that is the first half of the body, rounded down.
        std::string bodyKept;
    } cases[] = {
        {"a fault with status 500", fault, "Internal Server Error (500)", faultBody},
        {"a body that stalls", stalled, "Service Unavailable (503)", faultBody.substr(0, faultBody.size() / 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server;
        server.Enqueue(c.reply);
        HttpExchange client = ClientOf(server);
        // The stalled row waits this long for the rest. The time-out then ends the wait but does
        // not become the error: the status, 503, was already known and is what gets reported.
        client.Settings().receiveTimeout = kRoomForAReply;
        Recorded recorded;
        client.OnExchange(recorded.Observer());
        const std::string error = std::string(c.status) + " - '" + client.URL() + "'";

        EXPECT_EQ(Post(client), (Outcome{"TransportError", error}));

        ASSERT_EQ(recorded.records.size(), 1u);
        const ExchangeRecord& r = recorded.records[0];
        EXPECT_EQ(r.statusLine, c.reply.statusLine);
        EXPECT_EQ(r.responseBody, c.bodyKept);
        EXPECT_EQ(r.error, error);
    }
}

TEST_F(HttpsExchange, RecordOfAFailedHandshakeSaysHowFarItGot)
{
    {
        // The certificate is seen, then refused.
        TlsServerOptions expired;
        expired.cert = TestCert::Expired;
        TlsServer server(expired);
        HttpExchange client = ClientOf(server);
        Recorded recorded;
        client.OnExchange(recorded.Observer());

        EXPECT_EQ(Post(client), (Outcome{"CertificateError", "Server Certificate not accepted"}));

        ASSERT_EQ(recorded.records.size(), 1u);
        const ExchangeRecord& r = recorded.records[0];
        EXPECT_EQ(r.error, "Server Certificate not accepted");
        // Version and cipher are agreed before the server's certificate is checked, so the record
        // has them even when the certificate is refused.
        EXPECT_FALSE(r.tlsVersion.empty());
        EXPECT_FALSE(r.cipher.empty());
        EXPECT_EQ(r.certSubject, "CN=localhost,O=Quintaro tests");
        ASSERT_TRUE(r.certNotAfter.has_value());
        EXPECT_LT(*r.certNotAfter, std::chrono::system_clock::now());
        // No head was sent, yet the body is in the record: it shows what the caller wanted to
        // send, not what left the machine.
        EXPECT_TRUE(r.requestHeaders.empty());
        EXPECT_EQ(r.statusLine, "");
        EXPECT_EQ(r.requestBody, kEnvelope);
    }
    {
        // No version in common: the handshake ends before any certificate.
        TlsServerOptions onlyTls13;
        onlyTls13.minVersion = onlyTls13.maxVersion = TLS1_3_VERSION;
        TlsServer server(onlyTls13);
        HttpExchange client = ClientOf(server);
        client.SecureProtocols(Set({tls::Version::TLS12}));
        Recorded recorded;
        client.OnExchange(recorded.Observer());

        const Outcome outcome = Post(client);
        EXPECT_THAT(outcome.text, StartsWith("Error sending data: (35) "));

        ASSERT_EQ(recorded.records.size(), 1u);
        const ExchangeRecord& r = recorded.records[0];
        // The record holds the very text the caller got, whatever words the TLS library put after
        // the code.
        EXPECT_EQ(r.error, outcome.text);
        EXPECT_EQ(r.url, client.URL());
        EXPECT_EQ(r.tlsVersion, "");
        EXPECT_EQ(r.cipher, "");
        EXPECT_EQ(r.certSubject, "");
        EXPECT_FALSE(r.certNotAfter.has_value());
    }
    {
        // Nothing to offer: the call ends before connecting.
        TlsServer server;
        HttpExchange client = ClientOf(server);
        client.SecureProtocols(Set({tls::Version::SSL3}));
        Recorded recorded;
        client.OnExchange(recorded.Observer());

        const Outcome outcome = Post(client);
        EXPECT_THAT(outcome.text, StartsWith("Error sending data: (4) "));

        ASSERT_EQ(recorded.records.size(), 1u);
        const ExchangeRecord& r = recorded.records[0];
        EXPECT_EQ(r.error, outcome.text);
        // Method, address and body are filled in although no connection was tried, so even a call
        // that ends this early can be recognised in its record.
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.url, client.URL());
        EXPECT_EQ(r.requestBody, kEnvelope);
        EXPECT_EQ(r.tlsVersion, "");
        EXPECT_TRUE(r.requestHeaders.empty());
    }
}

TEST_F(HttpsExchange, HeaderLineTooLongIsNamedAsSuch)
{
    const Outcome tooLong{"HttpClientError", "Error receiving data: (27) The reply's header is too long: one "
                                                     "of its lines has 102400 bytes or more"};
    const std::string name = "X-Filler";
    // A line counts its name, ": " and its CRLF.
    const std::size_t around = name.size() + 4;
    // The bounds are 102,399 and 102,400 bytes for the complete line. "X-Filler" has 8 characters,
    // and with the 4 around the value that makes 12, so the longest accepted line carries 102,387
    // filler bytes.
    const struct {
        const char* name;
        std::size_t lineBytes;
        bool refused;
    } cases[] = {
        {"200 KB", 200 * 1024, true},
        {"the longest line accepted", 102399, false},
        {"one byte more", 102400, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server;
        Reply reply = Reply::Xml("<reply/>");
        reply.headers.emplace_back(name, std::string(c.lineBytes - around, 'x'));
        server.Enqueue(reply);
        HttpExchange client = ClientOf(server);
        EXPECT_EQ(Post(client), c.refused ? tooLong : Returned("<reply/>"));
    }
}

// An abort ends a call well within this; the figure each case prints is the
// one that matters, this bound only catches a call that waits for its
// time-out instead.
constexpr auto kAbortBound = std::chrono::seconds(10);
// Time-outs far beyond the bound, so that only the abort can end the call.
constexpr auto kPatient = std::chrono::seconds(120);
// How often the raising thread looks whether the call has got where it is
// to be aborted, and how long it waits for that at most: only a call that
// never gets there waits this out, and under the sanitizers on a loaded
// machine the first connection alone has taken over ten seconds.
constexpr auto kLookEvery = std::chrono::milliseconds(5);
// 60 seconds, half the call's own time-outs. When the awaited state does not come, the signal is
// raised well before the call would time out, and WasDue then tells that the case did not get
// where it should.
constexpr auto kGiveUpLooking = kPatient / 2;

// Descriptors open in this process; a call that ends leaves none behind.
std::size_t OpenDescriptors()
{
    // The iteration has a descriptor open itself and so counts it too. That is the same in each
    // count, so two results can be compared, though one alone is too high.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Raises the signal from a thread of its own as soon as `due` holds (or,
// when it never does, after looking for a while), and notes when.
class RaiseWhen {
public:
    RaiseWhen(base::AbortSignal& signal, std::function<bool()> due)
        : thread_([this, &signal, due = std::move(due)] {
              const auto giveUp = Clock::now() + kGiveUpLooking;
              while (!(wasDue_ = due()) && Clock::now() < giveUp) std::this_thread::sleep_for(kLookEvery);
              // The time is noted before the raise, so the measured span includes the raise itself
              // and a call that ends at once does not seem to have ended earlier.
              raisedAt_ = Clock::now();
              signal.Raise();
          })
    {
    }
    ~RaiseWhen()
    {
        // The thread uses this object, the signal and whatever due refers to, so it has to end
        // before they do. RaisedAt may have joined it already, and a thread cannot be joined
        // twice.
        if (thread_.joinable()) thread_.join();
    }
    RaiseWhen(const RaiseWhen&) = delete;
    RaiseWhen& operator=(const RaiseWhen&) = delete;

    // Waits for the raise.
    Clock::time_point RaisedAt()
    {
        // Joining is also what makes the two results readable without a lock: the thread has
        // written them by then and will not touch them again.
        if (thread_.joinable()) thread_.join();
        return raisedAt_;
    }
    // Whether the call had got where it was to be aborted.
    bool WasDue()
    {
        // Waits first. Before the thread has ended, wasDue_ may still be changing.
        RaisedAt();
        return wasDue_;
    }

private:
    bool wasDue_ = false;
    Clock::time_point raisedAt_;
    // Has to stay the last member. Members are initialised in the order of declaration, and the
    // thread starts at once: declared earlier, it could write the two results before their own
    // initialisation overwrote them.
    std::thread thread_;
};

// Posts body to url with signal attached and the patient time-outs; the
// signal is raised from another thread once due holds. Returns the outcome
// and prints how long the call took to end after the raise.
Outcome PostAborted(const std::string& name, const std::string& url, std::function<bool()> due,
                    const std::string& body = kEnvelope)
{
    const auto signal = base::AbortSignal::Create();
    HttpExchange client;
    client.URL(url);
    client.Settings().caFile = TestPki::Get().CaFile().string();
    client.Settings().connectTimeout = kPatient;
    client.Settings().sendTimeout = kPatient;
    client.Settings().receiveTimeout = kPatient;
    client.Abort(signal);

    // Started before the call, because Execute blocks this thread until it ends. It stands after
    // the signal, so it is destroyed, and its thread joined, while the signal still exists.
    RaiseWhen raise(*signal, std::move(due));
    const Outcome outcome = OutcomeOf([&] { return client.Execute({body, body}); });
    // Read before RaisedAt, which may have to wait for the thread. Taken afterwards, the figure
    // would include that wait.
    const auto ended = Clock::now();
    const auto took = ended - raise.RaisedAt();
    std::printf("[ abort    ] %s: the call ended %lld us after the raise\n", name.c_str(),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, kAbortBound);
    // Without this a case could pass although the signal was raised by giving up, with the call
    // aborted at some other stage than the one its name states.
    EXPECT_TRUE(raise.WasDue()) << "raised before the call got there";
    return outcome;
}

const Outcome kAborted{"AbortError", "Aborted"};

TEST_F(HttpsExchange, AbortRaisedFromAnotherThreadEndsTheCallInFlight)
{
    TestPki::Get();  // its files are made once, before descriptors are counted
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    Reply slowBody = Reply::Xml("<reply>" + std::string(1024, 'x') + "</reply>");
    slowBody.mode = Reply::Mode::DripBody;
    // The body has 1039 bytes, so at one every 50 milliseconds it would take about 52 seconds.
    // That is well past the bound of 10, so an abort that waits for the body to finish is noticed.
    slowBody.dripInterval = std::chrono::milliseconds(50);
    TlsServerOptions notReading;
    notReading.readsRequests = false;

    const struct {
        const char* name;
        TlsServerOptions options;
        std::optional<Reply> reply;  // none: the server does not read the request
        std::size_t bodyBytes;       // of the request; 0: the short envelope
        // When the call is where the case aborts it.
        std::function<bool(const TlsServer&)> due;
    } cases[] = {
        {"the server is silent after the request", {}, silent, 0,
         [](const TlsServer& s) { return s.Requests().size() == 1; }},
        {"the reply's body comes a byte at a time", {}, slowBody, 0,
         [](const TlsServer& s) { return s.BodyBytesSent() >= 1; }},
        {"the request cannot be sent", notReading, std::nullopt, kStallingBodyBytes,
         [](const TlsServer& s) { return s.Connections() == 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted before the server exists and again after its block has ended. By then the server
        // and the client inside PostAborted are both gone, so a higher figure means that an
        // aborted call left a descriptor open.
        const std::size_t descriptorsBefore = OpenDescriptors();
        {
            TlsServer server(c.options);
            if (c.reply) server.Enqueue(*c.reply);
            const std::string body = c.bodyBytes ? std::string(c.bodyBytes, 'x') : std::string(kEnvelope);
            // The function refers to this case and this server from the raising thread. That holds
            // because the thread is joined before PostAborted returns.
            EXPECT_EQ(PostAborted(c.name, server.Url(kPath), [&] { return c.due(server); }, body), kAborted);
            // An abort must not be taken for a connection failure and answered with a second
            // attempt.
            EXPECT_EQ(server.Connections(), 1);
        }
        EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
    }
}

TEST_F(HttpsExchange, AbortEndsAHandshakeThatNeverComes)
{
    TestPki::Get();
    const std::size_t descriptorsBefore = OpenDescriptors();
    {
        ListenerNobodyAccepts listener;
        // Connected in the kernel's backlog: the client waits for the handshake.
        EXPECT_EQ(PostAborted("the handshake never comes", listener.Address("https") + kPath,
                              [&] { return listener.Waiting() > 0; }),
                  kAborted);
    }
    EXPECT_EQ(OpenDescriptors(), descriptorsBefore);
}

TEST_F(HttpsExchange, AbortRaisedBeforeTheCallSendsNothing)
{
    TlsServer server;
    server.Enqueue(Reply::Xml("<reply/>"));
    const auto signal = base::AbortSignal::Create();
    // A raised signal stays raised: it ends the POST and the GET after it. The count of
    // connections shows that both looked at it before connecting.
    signal->Raise();
    HttpExchange client = ClientOf(server);
    client.Abort(signal);

    EXPECT_EQ(Post(client), kAborted);
    EXPECT_EQ(OutcomeOf([&] { return client.Get(server.Url("/service?wsdl")); }), kAborted);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpsExchange, AbortedCallIsRecordedAsSuch)
{
    TlsServer server;
    Reply silent;
    silent.mode = Reply::Mode::NeverAnswer;
    server.Enqueue(silent);
    const auto signal = base::AbortSignal::Create();
    HttpExchange client = ClientOf(server);
    client.Abort(signal);
    Recorded recorded;
    client.OnExchange(recorded.Observer());
    // Declared after the server and the signal, so it is destroyed first and its thread has ended
    // before either of them goes.
    RaiseWhen raise(*signal, [&] { return server.Requests().size() == 1; });

    EXPECT_EQ(Post(client), kAborted);
    EXPECT_TRUE(raise.WasDue());

    ASSERT_EQ(recorded.records.size(), 1u);
    EXPECT_EQ(recorded.records[0].error, "Aborted");
    // The request had been sent when the signal came, so its head is recorded, while the empty
    // status line shows that no reply had begun.
    EXPECT_FALSE(recorded.records[0].requestHeaders.empty());
    EXPECT_EQ(recorded.records[0].statusLine, "");
}

TEST_F(HttpsExchange, AbortSignalNeverRaisedChangesNothing)
{
    TlsServer server;
    server.Enqueue(Reply::Xml("<reply/>"));
    HttpExchange client = ClientOf(server);
    // No variable keeps this signal, so nothing can raise it. Merely having one attached must not
    // alter the result.
    client.Abort(base::AbortSignal::Create());
    EXPECT_EQ(Post(client), Returned("<reply/>"));
}

} // namespace
