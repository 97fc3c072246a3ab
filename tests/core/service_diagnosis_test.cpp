// The diagnosis of the way to the service: its checks in order against
// loopback servers, and the verdict each combination of facts comes to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "core/diagnosis/diagnosis_verdict.h"
#include "core/diagnosis/service_diagnosis.h"
#include "net/errors.h"
#include "tests/support/refusing_port.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"
#include "tests/support/service_description.h"
#include "tests/support/tls_server.h"

namespace {

using namespace base;
using quintaro::DiagnosisProblem;
using quintaro::DiagnosisRequest;
using quintaro::DiagnosisVerdict;
using quintaro::Judge;
using quintaro::TlsAdvice;
using testing::ElementsAre;
using testsupport::Reply;
using testsupport::TestPki;
using testsupport::TlsServer;
using namespace std::chrono_literals;

using testsupport::kServicePath;
constexpr const char* kDescription = testsupport::kServiceDescription;

// An HTTP date this far from now.
std::string HttpDate(std::chrono::seconds fromNow)
{
    // The clock is read in UTC through gmtime_r because the text ends in a literal GMT. Fractions
    // of a second are lost, since the header has no place for them, so a caller comparing against
    // it needs a tolerance.
    const std::time_t when = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() + fromNow);
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// Runs the diagnosis against loopback servers with the proxy variables cleared in both spellings.
// A proxy set on the machine running the tests would otherwise be picked up, change where the
// connection goes and make the expectation of an empty proxy fail.
class ConnectionDiagnosis : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
            ::unsetenv(name);
    }

    // A request for one address that trusts the test authority's file, without which the chain of
    // the loopback server's certificate would not pass. The other options keep their defaults; a
    // test that needs an abort signal or another authority file changes the returned copy.
    static DiagnosisRequest At(const std::string& address)
    {
        DiagnosisRequest options;
        options.endpoint = address;
        options.caFile = TestPki::Get().CaFile().string();
        return options;
    }
};

TEST_F(ConnectionDiagnosis, EachCheckInOrderAgainstAServiceThatAnswers)
{
    // The range ends at TLS 1.2 on purpose: one run then shows both outcomes, with TLS 1.0, 1.1
    // and 1.2 accepted and 1.3 refused.
    TlsServer server({.minVersion = TLS1_VERSION, .maxVersion = TLS1_2_VERSION});
    server.Handle([](const testsupport::ReceivedRequest&) {
        Reply reply = Reply::Xml(kDescription);
        // A server clock one hour ahead gives a skew with a known sign and size, +3600 seconds,
        // well beyond what counts as notable.
        reply.headers.emplace_back("Date", HttpDate(3600s));
        return reply;
    });
    // Keeps the order in which the parts are reported; the partial diagnosis passed along with
    // each is ignored here.
    std::vector<DiagnosisPart> told;
    const Diagnosis diagnosis = quintaro::DiagnoseService(At(server.Url(kServicePath)),
                                                   [&](const Diagnosis&, DiagnosisPart part) { told.push_back(part); });

    using P = DiagnosisPart;
    // Tls comes four times because each version tried is reported on its own, the refused one
    // included. The certificate is reported only after the last attempt.
    EXPECT_THAT(told, ElementsAre(P::Resolution, P::Proxy, P::Connection, P::Tls, P::Tls, P::Tls, P::Tls,
                                  P::Certificate, P::Clock, P::Description));
    EXPECT_EQ(diagnosis.host, "127.0.0.1");
    EXPECT_EQ(diagnosis.port, server.Port());
    EXPECT_THAT(diagnosis.resolution->addresses, ElementsAre("127.0.0.1"));
    EXPECT_EQ(diagnosis.proxy->proxy, "");
    EXPECT_TRUE(diagnosis.connection->connected);
    // The size has to be asserted, not merely expected, because the lines below index up to
    // tls[3]. The attempts run from the oldest version to the newest, so 0 to 2 are TLS 1.0 to 1.2
    // and 3 is TLS 1.3.
    ASSERT_EQ(diagnosis.tls.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(diagnosis.tls[i].accepted) << diagnosis.tls[i].error;
        EXPECT_NE(diagnosis.tls[i].cipher, "");
    }
    EXPECT_FALSE(diagnosis.tls[3].accepted);
    ASSERT_TRUE(diagnosis.certificate);
    // TLS 1.2 is the newest version this server accepts, though not the newest one tried.
    EXPECT_EQ(diagnosis.certificate->seenWith, tls::Version::TLS12);
    EXPECT_TRUE(diagnosis.certificate->Acceptable());
    // A missing count of days becomes 0 and so fails here just as an expired certificate would.
    EXPECT_GT(diagnosis.certificate->daysLeft.value_or(0), 0);
    // The header has whole seconds; the two clocks are read a moment apart.
    ASSERT_TRUE(diagnosis.clock->skew);
    EXPECT_NEAR(static_cast<double>(diagnosis.clock->skew->count()), 3600.0, 2.0);
    EXPECT_TRUE(diagnosis.description->namesService);
    EXPECT_FALSE(diagnosis.interrupted);

    // The description was asked for, and nothing was posted.
    const auto requests = server.Requests();
    // A single request for the whole run means that the TLS attempts send no HTTP of their own,
    // and that the clock and the description are both read from the same reply.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, std::string(kServicePath) + "?wsdl");

    const DiagnosisVerdict verdict = Judge(diagnosis);
    EXPECT_TRUE(verdict.Usable());
    EXPECT_TRUE(verdict.reachable);
    EXPECT_THAT(verdict.accepted, ElementsAre(tls::Version::TLS10, tls::Version::TLS11, tls::Version::TLS12));
    // Three versions were accepted, yet only one box is advised: that of the highest, TLS 1.2.
    EXPECT_EQ(verdict.advice, TlsAdvice::TickOne);
    EXPECT_EQ(verdict.tick, tls::Version::TLS12);
    EXPECT_TRUE(verdict.describesService);
    // An hour is above the five minute threshold, so the verdict passes the measured skew on
    // unchanged.
    EXPECT_EQ(verdict.notableClockSkew, diagnosis.clock->skew);
}

// A wrong document and an error status must both leave the way to the service usable while denying
// that the service is described there.
TEST_F(ConnectionDiagnosis, AnAddressThatDoesNotDescribeTheServiceIsToldApart)
{
    TlsServer server;
    const struct {
        const char* name;
        Reply reply;
    } cases[] = {
        {"another document", Reply::Xml("<html>Bem-vindo</html>")},
        {"not found", [] {
             // The body is the right description, so only the 404 status can make this case fail
             // to name the service. The lambda is called on the spot to build the reply inside the
             // table.
             Reply reply = Reply::Xml(kDescription);
             reply.statusLine = "HTTP/1.1 404 Not Found";
             return reply;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.Enqueue(c.reply);
        // The address already carries a query, which the last check of this test relies on.
        const Diagnosis diagnosis = quintaro::DiagnoseService(At(server.Url("/outro?x=1")));
        ASSERT_TRUE(diagnosis.description);
        // A 404 still counts as an answer: whether something replied and whether it named the
        // service are kept as separate facts.
        EXPECT_TRUE(diagnosis.description->answered);
        EXPECT_FALSE(diagnosis.description->namesService);
        EXPECT_FALSE(diagnosis.clock->skew);  // no Date header
        const DiagnosisVerdict verdict = Judge(diagnosis);
        EXPECT_TRUE(verdict.Usable());
        EXPECT_FALSE(verdict.describesService);
    }
    // With x=1 already in the query, wsdl is joined by an ampersand; the bare path in the first
    // test gets a question mark instead.
    EXPECT_EQ(server.Requests().back().target, "/outro?x=1&wsdl");
}

TEST_F(ConnectionDiagnosis, StopsAtAConnectionThatFails)
{
    testsupport::RefusingPort refusing;
    std::vector<DiagnosisPart> told;
    const Diagnosis diagnosis =
        quintaro::DiagnoseService(At(refusing.Url()), [&](const Diagnosis&, DiagnosisPart part) { told.push_back(part); });
    // The failed connection is itself reported, and nothing after it: no TLS attempt, certificate,
    // clock or description.
    EXPECT_THAT(told, ElementsAre(DiagnosisPart::Resolution, DiagnosisPart::Proxy, DiagnosisPart::Connection));
    EXPECT_FALSE(diagnosis.connection->connected);
    EXPECT_TRUE(diagnosis.tls.empty());
    const DiagnosisVerdict verdict = Judge(diagnosis);
    EXPECT_EQ(verdict.problem, DiagnosisProblem::Connection);
    EXPECT_FALSE(verdict.reachable);
}

TEST_F(ConnectionDiagnosis, AbortRaisedBeforeItStartsChecksNothing)
{
    TlsServer server;
    DiagnosisRequest options = At(server.Url());
    const auto abort = base::AbortSignal::Create();
    // The signal is raised before the diagnosis is called, so the outcome does not depend on
    // timing between threads.
    abort->Raise();
    options.abort = abort;
    const Diagnosis diagnosis = quintaro::DiagnoseService(options);
    EXPECT_TRUE(diagnosis.interrupted);
    // Not even the name was looked up. An empty part means not checked, which differs from a part
    // that is present and holds an error.
    EXPECT_FALSE(diagnosis.resolution);
    EXPECT_EQ(Judge(diagnosis).problem, DiagnosisProblem::Interrupted);
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(ConnectionDiagnosis, ACaFileWithoutCertificatesFailsBeforeAnythingIsSent)
{
    testsupport::TempDir folder;
    const auto empty = folder.path() / "vazio.pem";
    // Opening for writing and closing at once leaves a file of zero bytes, so the case is a file
    // that exists but holds no certificate, not a missing one.
    std::fclose(std::fopen(empty.c_str(), "w"));
    TlsServer server;
    DiagnosisRequest options = At(server.Url());
    options.caFile = empty.string();
    // An unusable authority file is thrown as an error, unlike a refused connection, which comes
    // back as a fact in the diagnosis.
    EXPECT_THROW(quintaro::DiagnoseService(options), net::HttpError);
    EXPECT_EQ(server.Connections(), 0);
}

// The verdict from the facts alone, a part at a time: the first check in
// order that fails decides it.
TEST(DiagnosisVerdict, TheFirstCheckThatFailsDecides)
{
    // These helpers build on one another: resolved, connected, accepting, withCertificate. Each
    // fills in the facts of the earlier checks as passed before adding its own, so the check under
    // test is the first that can fail.
    const auto resolved = [](Diagnosis& d) {
        d.resolution = HostResolution{{"192.0.2.10"}, ""};
        d.proxy = ProxyChoice{};
    };
    const auto connected = [&](Diagnosis& d) {
        resolved(d);
        d.connection = TcpProbe{true, 12ms, "192.0.2.10:443", ""};
    };
    const auto accepting = [&](std::vector<tls::Version> accepted) {
        // The list is captured by value because it is a parameter that is gone by the time the
        // returned function runs. The helpers captured by reference are locals of the test and
        // outlive the table.
        return [&, accepted](Diagnosis& d) {
            connected(d);
            // An attempt is recorded for refused versions too. With an empty list of accepted ones
            // this gives a full set of refusals, which yields NoneWorks; no attempts at all would
            // yield Untested.
            for (const tls::Version v : tls::kSpokenVersions) {
                TlsAttempt attempt;
                attempt.version = v;
                attempt.accepted = std::find(accepted.begin(), accepted.end(), v) != accepted.end();
                d.tls.push_back(attempt);
            }
        };
    };
    const auto withCertificate = [&](ChainCheck chain, bool hostMatches,
                                     std::vector<tls::Version> accepted = {tls::Version::TLS11, tls::Version::TLS12,
                                                                        tls::Version::TLS13}) {
        return [&, chain, hostMatches, accepted](Diagnosis& d) {
            accepting(accepted)(d);
            CertificateCheck certificate;
            certificate.facts.chain = chain;
            certificate.facts.hostMatches = hostMatches;
            d.certificate = certificate;
        };
    };
    using Problem = DiagnosisProblem;
    const struct {
        const char* name;
        std::function<void(Diagnosis&)> facts;
        Problem problem;
        bool reachable;
        TlsAdvice advice;
    } cases[] = {
        {"interrupted before anything", [](Diagnosis& d) { d.interrupted = true; }, Problem::Interrupted, false,
         TlsAdvice::Untested},
        {"the name not found, no proxy",
         [](Diagnosis& d) {
             d.resolution = HostResolution{{}, "Name or service not known"};
             d.proxy = ProxyChoice{};
         },
         Problem::Resolution, false, TlsAdvice::Untested},
        {"the name not found here, but a proxy is used: the checks go on (here cut short)",
         [](Diagnosis& d) {
             // The failed lookup does not decide here, since the connection goes to the proxy and
             // succeeds. No TLS attempt follows, so the verdict is Interrupted although the
             // interrupted flag was never set, and reachable stays true.
             d.resolution = HostResolution{{}, "Name or service not known"};
             d.proxy = ProxyChoice{"http://proxy:3128", "https_proxy", ""};
             d.connection = TcpProbe{true, 3ms, "10.0.0.1:3128", ""};
         },
         Problem::Interrupted, true, TlsAdvice::Untested},
        {"no connection",
         [&](Diagnosis& d) {
             resolved(d);
             d.connection = TcpProbe{false, 0ms, "", "Connection refused"};
         },
         Problem::Connection, false, TlsAdvice::Untested},
        {"no version accepted", accepting({}), Problem::NoTlsVersion, true, TlsAdvice::NoneWorks},
        {"TLS 1.3 alone: no box will do", withCertificate(ChainCheck::Passed, true, {tls::Version::TLS13}), Problem::None,
         true, TlsAdvice::TickNone},
        {"a certificate no authority vouches for", withCertificate(ChainCheck::NoTrustedIssuer, true),
         Problem::CertificateUntrusted, true, TlsAdvice::TickOne},
        {"an expired certificate", withCertificate(ChainCheck::Expired, true), Problem::CertificateExpired, true,
         TlsAdvice::TickOne},
        {"a certificate not valid yet", withCertificate(ChainCheck::NotYetValid, true),
         Problem::CertificateNotYetValid, true, TlsAdvice::TickOne},
        {"a certificate refused otherwise", withCertificate(ChainCheck::Failed, true), Problem::CertificateRefused,
         true, TlsAdvice::TickOne},
        {"a certificate for another host", withCertificate(ChainCheck::Passed, false), Problem::CertificateHost, true,
         TlsAdvice::TickOne},
        {"an untrusted one for another host: trust comes first", withCertificate(ChainCheck::NoTrustedIssuer, false),
         Problem::CertificateUntrusted, true, TlsAdvice::TickOne},
        {"all good", withCertificate(ChainCheck::Passed, true), Problem::None, true, TlsAdvice::TickOne},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Diagnosis diagnosis;
        c.facts(diagnosis);
        const DiagnosisVerdict verdict = Judge(diagnosis);
        EXPECT_EQ(verdict.problem, c.problem);
        EXPECT_EQ(verdict.Usable(), c.problem == Problem::None);
        EXPECT_EQ(verdict.reachable, c.reachable);
        EXPECT_EQ(verdict.advice, c.advice);
    }
}

// What the first phase should offer, from the versions the server accepted:
// the one box of the highest the window has; no box when it has none of
// them but the library's defaults reach the server.
TEST(DiagnosisVerdict, AdvisesTheHighestBoxElseNoBox)
{
    using V = tls::Version;
    // The accepted lists must keep the order of kSpokenVersions, because they are compared with
    // the verdict's list element by element. The tick is left empty where no single box is
    // advised.
    const struct {
        std::vector<tls::Version> accepted;
        TlsAdvice advice;
        tls::Version tick;  // for TickOne
    } cases[] = {
        {{V::TLS13}, TlsAdvice::TickNone, {}},
        {{V::TLS10}, TlsAdvice::TickOne, V::TLS10},
        {{V::TLS10, V::TLS11, V::TLS12, V::TLS13}, TlsAdvice::TickOne, V::TLS12},
        {{V::TLS12, V::TLS13}, TlsAdvice::TickOne, V::TLS12},
        {{V::TLS10, V::TLS11}, TlsAdvice::TickOne, V::TLS11},
        {{V::TLS10, V::TLS13}, TlsAdvice::TickOne, V::TLS10},
        {{}, TlsAdvice::NoneWorks, {}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        Diagnosis diagnosis;
        // Only the TLS facts are filled in: the accepted list and the advice come from them even
        // when the earlier checks are absent. The problem is therefore not compared here.
        for (const tls::Version v : tls::kSpokenVersions) {
            TlsAttempt attempt;
            attempt.version = v;
            attempt.accepted = std::find(c.accepted.begin(), c.accepted.end(), v) != c.accepted.end();
            diagnosis.tls.push_back(attempt);
        }
        const DiagnosisVerdict verdict = Judge(diagnosis);
        EXPECT_EQ(verdict.accepted, c.accepted);
        EXPECT_EQ(verdict.advice, c.advice);
        if (c.advice == TlsAdvice::TickOne) {
            EXPECT_EQ(verdict.tick, c.tick);
        }
    }
    // Not every version tried: no advice yet.
    Diagnosis partial;
    // TLS 1.0 was accepted, but the versions not yet tried could still offer a higher box, so one
    // success is not enough for advice.
    partial.tls.push_back(TlsAttempt{tls::Version::TLS10, true, "AES", ""});
    EXPECT_EQ(Judge(partial).advice, TlsAdvice::Untested);
}

TEST(DiagnosisVerdict, ASkewOfFiveMinutesOrMoreIsNotable)
{
    // The values sit on both sides of the limit: 299 seconds is not notable and 300 is. The
    // negative ones show that a clock running behind counts by its size, like one running ahead.
    for (const auto& [skew, notable] : {std::pair{0s, false}, {299s, false}, {300s, true}, {-300s, true}, {-86400s, true}}) {
        SCOPED_TRACE(skew.count());
        Diagnosis diagnosis;
        diagnosis.clock = ClockComparison{"", skew};
        EXPECT_EQ(Judge(diagnosis).notableClockSkew.has_value(), notable);
    }
    // Without any clock comparison the result is empty as well, the same as for a skew too small
    // to mention.
    EXPECT_FALSE(Judge(Diagnosis{}).notableClockSkew);
}

} // namespace
