// The probes of a diagnosis against real TLS servers on 127.0.0.1: the TCP
// connection alone, one TLS version alone, the certificate's facts, a GET.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "base/abort_signal.h"
#include "net/connection_probe.h"
#include "net/errors.h"
#include "tests/support/listener_nobody_accepts.h"
#include "tests/support/refusing_port.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

namespace {

using base::ChainCheck;
using net::ProbeSettings;
using testing::HasSubstr;
using testing::Not;
using testsupport::Reply;
using testsupport::TestCert;
using testsupport::TestPki;
using testsupport::TlsServer;
using namespace std::chrono_literals;

// Shared ground for the probe tests: each test starts its own server or listener on the local
// machine, so no state passes between them except the process environment.
class ConnectionProbe : public testing::Test {
protected:
    // Runs before each test, so the variables are gone before a probe can read them. The change
    // covers the whole process and is not undone afterwards.
    void SetUp() override
    {
        // The probes honour the proxy settings; these servers are reached directly.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) ::unsetenv(name);
    }

    // Trusting the test CA.
    static ProbeSettings TestCa()
    {
        // Each call builds a fresh object, so a test can change its own settings, as the abort
        // test does, without touching another's.
        ProbeSettings settings;
        settings.trust = net::TrustStore::FromFile(TestPki::Get().CaFile().string());
        return settings;
    }
};

TEST_F(ConnectionProbe, TargetIsTheHostAndPortOfTheAddress)
{
    // The path and query play no part in the target. Without a port in the address the https
    // default, 443, is filled in, and the brackets around an IPv6 address are URL syntax that must
    // not stay in the host.
    const struct {
        const char* url;
        const char* host;
        int port;
    } cases[] = {
        {"https://127.0.0.1:8443/servico", "127.0.0.1", 8443},
        {"https://autorizador.exemplo/servico?wsdl", "autorizador.exemplo", 443},
        {"https://[::1]:9443/", "::1", 9443},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const net::ProbeTarget target = net::TargetOf(c.url);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
    }
}

TEST_F(ConnectionProbe, TcpConnectsWithoutStartingTheHandshake)
{
    TlsServer server;
    const base::TcpProbe probe = net::ProbeTcp(server.Url(), TestCa());
    EXPECT_TRUE(probe.connected) << probe.error;
    EXPECT_EQ(probe.peer, "127.0.0.1:" + std::to_string(server.Port()));
    EXPECT_GE(probe.time.count(), 0);
    // The server counts it once its thread has accepted it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (server.Connections() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Accepting happens on the server's thread, so the probe can return before the count rises;
    // checking without the wait above would fail now and then. Exactly one also shows that the
    // probe did not connect a second time.
    EXPECT_EQ(server.Connections(), 1);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(ConnectionProbe, TcpToAPortNobodyListensOnFails)
{
    testsupport::RefusingPort refusing;
    // A refused connection comes back as a result with its error text, not as an exception; only
    // an abort is expected to throw in these tests.
    const base::TcpProbe probe = net::ProbeTcp(refusing.Url(), TestCa());
    EXPECT_FALSE(probe.connected);
    EXPECT_THAT(probe.error, HasSubstr("127.0.0.1"));
    // The peer is filled in only by a connection that was made, so it stays empty here although
    // the address was known.
    EXPECT_EQ(probe.peer, "");
}

TEST_F(ConnectionProbe, EachVersionAloneIsAcceptedOnlyWhereTheServerSpeaksIt)
{
    const struct {
        const char* name;
        int serverMin, serverMax;
        bool accepts[4];  // TLS 1.0, 1.1, 1.2, 1.3 offered alone
    } cases[] = {
        {"TLS 1.2 only", TLS1_2_VERSION, TLS1_2_VERSION, {false, false, true, false}},
        {"TLS 1.3 only", TLS1_3_VERSION, TLS1_3_VERSION, {false, false, false, true}},
        {"TLS 1.0 to 1.2", TLS1_VERSION, TLS1_2_VERSION, {true, true, true, false}},
        {"TLS 1.0 only", TLS1_VERSION, TLS1_VERSION, {true, false, false, false}},
    };
    // This array, the names below and the accepts columns share one index, so a version added or
    // moved in one must be added or moved in all three.
    const tls::Version versions[] = {tls::Version::TLS10, tls::Version::TLS11, tls::Version::TLS12, tls::Version::TLS13};
    const char* names[] = {"TLS 1.0", "TLS 1.1", "TLS 1.2", "TLS 1.3"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each row, since its version range is fixed when it is built; it lasts
        // for the four probes of that row.
        TlsServer server({.minVersion = c.serverMin, .maxVersion = c.serverMax});
        for (std::size_t i = 0; i < std::size(versions); ++i) {
            SCOPED_TRACE(names[i]);
            // Only one version is offered, so there is no falling back: the server for TLS 1.0 to
            // 1.2 takes the first three probes and refuses TLS 1.3, although both sides share
            // older versions.
            const net::TlsProbe probe = net::ProbeTls(server.Url(), versions[i], TestCa());
            EXPECT_EQ(probe.accepted, c.accepts[i]) << probe.error;
            if (probe.accepted) {
                // With a single version on offer, the negotiated one must be that same version,
                // spelled as in the names array.
                EXPECT_EQ(probe.version, names[i]);
                EXPECT_NE(probe.cipher, "");
                EXPECT_EQ(probe.error, "");
                ASSERT_TRUE(probe.certificate);
            } else {
                // The server's alert, or the client refusing the version the server chose.
                EXPECT_THAT(probe.error, HasSubstr("protocol"));
                EXPECT_FALSE(probe.certificate);
            }
        }
        // Nothing beyond the handshakes.
        EXPECT_TRUE(server.Requests().empty());
    }
}

// Trust and host name are judged apart from the handshake: every row expects the probe to be
// accepted, even with an expired or self-signed certificate, and the verdicts are read from the
// facts it brings back.
TEST_F(ConnectionProbe, CertificateFactsSayWhetherItWouldBeAccepted)
{
    const struct {
        const char* name;
        TestCert cert;
        bool trustTestCa;  // else the system store, which does not know the test CA
        ChainCheck chain;
        bool hostMatches;
        long daysLeftAtLeast, daysLeftAtMost;
    } cases[] = {
        {"issued for 127.0.0.1 by the trusted CA", TestCert::Localhost, true, ChainCheck::Passed, true, 1, 100000},
        {"issued for another host", TestCert::OtherHost, true, ChainCheck::Passed, false, 1, 100000},
        {"expired yesterday", TestCert::Expired, true, ChainCheck::Expired, true, -2, -1},
        {"self-signed", TestCert::SelfSigned, true, ChainCheck::NoTrustedIssuer, true, 1, 100000},
        {"a CA the system store does not know", TestCert::Localhost, false, ChainCheck::NoTrustedIssuer, true, 1,
         100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsServer server({.cert = c.cert});
        const net::TlsProbe probe =
            net::ProbeTls(server.Url(), tls::Version::TLS12, c.trustTestCa ? TestCa() : ProbeSettings{});
        ASSERT_TRUE(probe.accepted) << probe.error;
        ASSERT_TRUE(probe.certificate);
        const base::CertificateFacts& facts = *probe.certificate;
        EXPECT_EQ(facts.chain, c.chain) << facts.chainText;
        // Ties the text to the verdict both ways: it is "ok" for a chain that passed and something
        // else for every other result. A wrong host name does not count against the chain, so the
        // row for another host still expects "ok".
        EXPECT_EQ(facts.chainText == "ok", c.chain == ChainCheck::Passed) << facts.chainText;
        EXPECT_EQ(facts.hostMatches, c.hostMatches);
        EXPECT_NE(facts.subject, "");
        EXPECT_NE(facts.issuer, "");
        ASSERT_TRUE(facts.notAfter);
        // Floor rounds towards the past, so a certificate that ended 24 hours and one second ago
        // gives -2, where a plain cast would give -1. That is why the expired row allows -2 to -1,
        // and why a certificate that ended only an hour ago would already count as -1.
        const auto daysLeft =
            std::chrono::floor<std::chrono::days>(*facts.notAfter - std::chrono::system_clock::now()).count();
        EXPECT_GE(daysLeft, c.daysLeftAtLeast);
        EXPECT_LE(daysLeft, c.daysLeftAtMost);
    }
}

TEST_F(ConnectionProbe, HostNameIsCheckedAgainstTheCertificatesNames)
{
    TlsServer server;  // issued for localhost and 127.0.0.1
    const std::string port = std::to_string(server.Port());
    // Same server and port each time; only the host in the URL changes, so the match must follow
    // the name that was asked for and work for a DNS name as well as an IP address.
    for (const char* host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        const net::TlsProbe probe = net::ProbeTls("https://" + std::string(host) + ":" + port + "/", tls::Version::TLS12,
                                                    TestCa());
        ASSERT_TRUE(probe.accepted) << probe.error;
        EXPECT_TRUE(probe.certificate->hostMatches);
    }
}

TEST_F(ConnectionProbe, GetGivesTheFinalResponsesStatusDateAndBody)
{
    TlsServer server;
    // The old address answers with a redirect and any other target with the document, so one probe
    // causes two requests. Only the second reply sets the Date header and the body that the test
    // looks for.
    server.Handle([](const testsupport::ReceivedRequest& request) {
        if (request.target == "/antigo?wsdl") return Reply::Redirect(302, "/servico?wsdl");
        Reply reply = Reply::Xml("<definitions name=\"ServicoSolicitacaoWS\"/>");
        reply.headers.emplace_back("Date", "Sun, 06 Nov 1994 08:49:37 GMT");
        return reply;
    });
    // Taken before the probe starts, as the lower bound for the moment at which the Date header is
    // said to have arrived.
    const auto before = std::chrono::system_clock::now();
    const net::HttpProbe probe = net::ProbeGet(server.Url("/antigo?wsdl"), tls::Version::TLS12, TestCa());
    EXPECT_TRUE(probe.answered) << probe.error;
    EXPECT_EQ(probe.status, 200);
    EXPECT_EQ(probe.body, "<definitions name=\"ServicoSolicitacaoWS\"/>");
    EXPECT_EQ(probe.date, "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(probe.serverTime);
    // The Date header as seconds since 1970: 9075 days make 784080000, and 08:49:37 adds 31777.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*probe.serverTime), 784111777);
    EXPECT_GE(probe.dateReceivedAt, before);
    // Must hold before the two elements are indexed below, hence an assertion that ends the test.
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
    EXPECT_EQ(server.Requests()[1].target, "/servico?wsdl");
    // No credentials of any kind.
    EXPECT_FALSE(server.Requests()[0].Header("Authorization"));
}

TEST_F(ConnectionProbe, GetOfAServerWithoutDateOrOnADifferentVersion)
{
    TlsServer server({.minVersion = TLS1_2_VERSION, .maxVersion = TLS1_2_VERSION});
    // One reply is enough, because the second probe fails in the handshake and never sends a
    // request.
    server.Enqueue(Reply::Xml("<x/>"));
    const net::HttpProbe answered = net::ProbeGet(server.Url("/"), tls::Version::TLS12, TestCa());
    EXPECT_TRUE(answered.answered);
    // A missing header leaves both the text and the parsed time empty, rather than a default that
    // could pass for a real clock reading.
    EXPECT_FALSE(answered.date);
    EXPECT_FALSE(answered.serverTime);

    const net::HttpProbe refused = net::ProbeGet(server.Url("/"), tls::Version::TLS11, TestCa());
    EXPECT_FALSE(refused.answered);
    EXPECT_NE(refused.error, "");
    // Still the single request of the first probe: the refused one got no further than the
    // handshake.
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(ConnectionProbe, AbortEndsAHandshakeThatNeverComes)
{
    testsupport::ListenerNobodyAccepts listener;
    const auto abort = base::AbortSignal::Create();
    ProbeSettings settings = TestCa();
    // The settings hold a plain pointer, so the signal must outlive every probe that uses them.
    settings.abort = abort.get();
    // Raised once the probe has connected and waits for the handshake (or,
    // should it not get there, after half its connect time-out regardless).
    std::thread raiser([&] {
        // Giving up at half the connect time-out makes the abort arrive before the probe could end
        // through that time-out, which would hide whether the abort works.
        for (const auto giveUp = std::chrono::steady_clock::now() + net::kProbeConnectTimeout / 2;
             listener.Waiting() == 0 && std::chrono::steady_clock::now() < giveUp;)
            std::this_thread::sleep_for(5ms);
        abort->Raise();
    });
    // The exception is caught and recorded by the macro and the test goes on, so the join below is
    // reached; destroying a thread that is still joinable would end the whole process.
    EXPECT_THROW(net::ProbeTls(listener.Address("https") + "/", tls::Version::TLS12, settings), base::AbortError);
    raiser.join();
    // Raised already: nothing starts.
    TlsServer server;
    // The settings still carry the raised signal, so this call must throw although a working
    // server is listening, and the count below shows that it never connected.
    EXPECT_THROW(net::ProbeTcp(server.Url(), settings), base::AbortError);
    EXPECT_EQ(server.Connections(), 0);
}

} // namespace
