// The stand-in's HTTPS server as a client meets it: which requests reach the
// handler, what the others are answered, keep-alive, the handler's answers
// (delays, a closed connection, a throw), the TLS versions, what the log is
// told.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"

namespace standintest {
namespace {

using standin::HandledCall;
using standin::HttpAnswer;

// Two posts and a GET go through one RawClient, so a server that closed after an answer would fail
// the test at the next Send or Read.
TEST(HttpsServer, PostsToTheServicePathReachTheHandlerAndTheConnectionStaysOpen)
{
    ScriptedHandler handler;
    const auto server = Serve(handler);
    RawClient client(server->Port());
    ASSERT_TRUE(client.Handshake());

    // Each answer is read in full before the next request goes out, so requests never overlap on
    // the connection.
    for (const std::string body : {"<primeira/>", "<segunda/>"}) {
        ASSERT_TRUE(client.Send(Post(kPath, body)));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->Field("Content-Type"), "text/xml; charset=utf-8");
        // The echo carries the request's own body, which ties an answer to its request: a repeat
        // of the first answer would fail the second round.
        EXPECT_EQ(response->body, "<eco>" + body + "</eco>");
    }
    // The description on the same connection, after the calls.
    ASSERT_TRUE(client.Send(Get(kPath + "?wsdl")));
    const auto description = client.Read();
    ASSERT_TRUE(description);
    EXPECT_EQ(description->status, 200);
    // Two entries after three requests: the GET for the description was answered without reaching
    // the handler, and the posts arrived in the order sent.
    EXPECT_EQ(handler.Bodies(), (std::vector<std::string>{"<primeira/>", "<segunda/>"}));
}

// The address in the description comes from the request's Host field, port included, and the query
// is matched in either case: ?WSDL with lab.example gives an https address on lab.example. The
// handler's answer repeats that address in an attribute, where it can be compared whole.
TEST(HttpsServer, TheDescriptionNamesTheAddressTheClientUsed)
{
    ScriptedHandler handler;
    const auto server = Serve(handler);
    const std::string port = std::to_string(server->Port());
    const struct {
        std::string query;
        std::string host;
        std::string address;
    } cases[] = {
        {"?wsdl", "localhost:" + port, "https://localhost:" + port + kPath},
        {"?WSDL", "lab.example:" + port, "https://lab.example:" + port + kPath},
        // A Host field unfit for an address: the server's own.
        {"?wsdl", "a\"b", "https://127.0.0.1:" + port + kPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query + " " + c.host);
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        // Written out by hand so that the case decides the Host field, down to a value with a
        // quote in it.
        ASSERT_TRUE(client.Send("GET " + kPath + c.query + " HTTP/1.1\r\nHost: " + c.host + "\r\n\r\n"));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
        EXPECT_EQ(response->Field("Content-Type"), "text/xml; charset=utf-8");
        EXPECT_EQ(response->body, "<descricao endereco=\"" + c.address + "\"/>");
    }
}

// A wrong path gives 404 even with ?wsdl on it. On the right path, a GET without ?wsdl and the
// methods PUT and DELETE give 405, with or without the query. What cannot be read as HTTP, a
// Content-Length of x included, gives 400.
TEST(HttpsServer, OtherRequestsAreRefusedWithAShortTextAndClosed)
{
    ScriptedHandler handler;
    const auto server = Serve(handler);
    const struct {
        std::string request;
        int status;
    } cases[] = {
        {Get("/outro?wsdl"), 404},
        {Post("/farmaciapopular-autorizador/services/Outro", "<x/>"), 404},
        {Get(kPath), 405},
        {"PUT " + kPath + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n", 405},
        {"DELETE " + kPath + "?wsdl HTTP/1.1\r\nHost: localhost\r\n\r\n", 405},
        {"isto não é HTTP\r\n\r\n", 400},
        {"POST " + kPath + " HTTP/1.1\r\nContent-Length: x\r\n\r\n", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        // A connection of its own for each case, since a refusal ends the one it was sent on.
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(c.request));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->Field("Content-Type"), "text/plain; charset=utf-8");
        EXPECT_FALSE(response->body.empty());
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    // Checked once after the loop, so it covers all the cases: one refused request passed on to
    // the handler would leave its body here.
    EXPECT_TRUE(handler.Bodies().empty());
}

TEST(HttpsServer, ABodyAwaitingContinueIsAskedFor)
{
    ScriptedHandler handler;
    const auto server = Serve(handler);
    RawClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    const std::string request = Post(kPath, "<corpo/>", "Expect: 100-continue\r\n");
    // find gives the start of the blank line's "\r\n\r\n"; adding 4 puts the blank line in the
    // first part, so the head is complete and the body is wholly held back.
    const std::size_t headEnd = request.find("\r\n\r\n") + 4;
    ASSERT_TRUE(client.Send(request.substr(0, headEnd)));
    // Read before a byte of the body is sent: a server that waited silently for the body would
    // never give the 100, and client and server would wait for each other.
    const auto interim = client.Read();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    ASSERT_TRUE(client.Send(request.substr(headEnd)));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "<eco><corpo/></eco>");
}

TEST(HttpsServer, AnswersAsTheHandlerSays)
{
    // The request's body picks the answer. A field left alone keeps its default, which is why
    // "depois" is expected as 200 with the XML content type.
    ScriptedHandler handler([](std::string_view body) {
        HandledCall call;
        if (body == "fechar") call.answer.kind = HttpAnswer::Kind::CloseConnection;
        if (body == "html") call.answer = {HttpAnswer::Kind::Reply, 500, "text/html", "<html>erro</html>", {}};
        if (body == "depois") call.answer.delay = std::chrono::milliseconds(20);
        if (body == "falha") throw std::runtime_error("o handler falhou");
        // 7 is no HTTP status, so the client is to see 500. The content type stays the handler's
        // XML one, unlike after a throw, where the answer is plain text.
        if (body == "estranho") call.answer.status = 7;
        return call;
    });
    const auto server = Serve(handler);
    const struct {
        std::string body;
        int status; // 0: closed without an answer
        std::string contentType;
    } cases[] = {
        {"fechar", 0, ""},
        {"html", 500, "text/html"},
        {"depois", 200, "text/xml; charset=utf-8"},
        {"falha", 500, "text/plain; charset=utf-8"},
        {"estranho", 500, "text/xml; charset=utf-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(Post(kPath, c.body)));
        const auto response = client.Read();
        if (c.status == 0) {
            EXPECT_FALSE(response);
            continue;
        }
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->Field("Content-Type"), c.contentType);
    }
}

// A delay waits on a timer: with one thread, a call answered later does not
// hold back another connection's call.
TEST(HttpsServer, ADelayedAnswerDoesNotHoldTheServersThread)
{
    // Declared before the handler and the server, so they are destroyed after them: the server's
    // thread locks the mutex and signals through cv. The mutex guards slowCalled, written on that
    // thread and read on the test's.
    std::mutex mutex;
    std::condition_variable cv;
    bool slowCalled = false;
    ScriptedHandler handler([&](std::string_view body) {
        HandledCall call = ScriptedHandler::Echo(body);
        if (body == "lento") {
            // An hour is far beyond what the test can last, so the quick answer cannot have come
            // after the slow one.
            call.answer.delay = std::chrono::hours(1);
            const std::lock_guard lock(mutex);
            slowCalled = true;
            cv.notify_all();
        }
        return call;
    });
    standin::ServerSettings settings = TestSettings();
    // With a second thread the quick call could be answered even if the delay blocked the first,
    // and the test would prove nothing.
    settings.threads = 1;
    // The slow answer is still pending when the test ends; the short limit keeps the server's
    // shutdown from waiting long for it.
    settings.limits.drainTimeLimit = std::chrono::milliseconds(100);
    const auto server = Serve(handler, settings);

    RawClient slow(server->Port());
    ASSERT_TRUE(slow.Handshake());
    ASSERT_TRUE(slow.Send(Post(kPath, "lento")));
    {
        std::unique_lock lock(mutex);
        // The quick call must not start until the slow one has been handled, or it might simply be
        // served first. The predicate also covers a handler that ran before this wait began.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return slowCalled; }));
    }
    RawClient quick(server->Port());
    ASSERT_TRUE(quick.Handshake());
    ASSERT_TRUE(quick.Send(Post(kPath, "rápido")));
    const auto response = quick.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "<eco>rápido</eco>");
}

TEST(HttpsServer, SpeaksOnlyTheVersionsAskedFor)
{
    ScriptedHandler handler;
    using tls::Version;
    const struct {
        const char* name;
        // A set, not a range: with 1.0 and 1.2 served, a client that speaks 1.1 alone must fail,
        // though 1.1 lies between them.
        tls::VersionSet server;
        int clientMin;
        int clientMax;
        int agreed; // 0: the handshake fails
    } cases[] = {
        {"1.3 only against 1.2", {Version::TLS12}, TLS1_3_VERSION, TLS1_3_VERSION, 0},
        {"1.2 client, 1.2 and 1.3 served", {Version::TLS12, Version::TLS13}, TLS1_2_VERSION, TLS1_2_VERSION,
         TLS1_2_VERSION},
        {"the highest both speak", {Version::TLS12, Version::TLS13}, TLS1_VERSION, TLS1_3_VERSION, TLS1_3_VERSION},
        {"1.0 when asked", {Version::TLS10}, TLS1_VERSION, TLS1_2_VERSION, TLS1_VERSION},
        {"1.1 in a gap", {Version::TLS10, Version::TLS12}, TLS1_1_VERSION, TLS1_1_VERSION, 0},
        {"1.0 below the gap", {Version::TLS10, Version::TLS12}, TLS1_VERSION, TLS1_VERSION, TLS1_VERSION},
        {"1.0 not asked for", {Version::TLS12, Version::TLS13}, TLS1_VERSION, TLS1_1_VERSION, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The versions are given when the server starts, so each case starts its own; the handler
        // is shared.
        const auto server = Serve(handler, TestSettings(), c.server);
        RawClient client(server->Port());
        ClientTls tls;
        tls.minVersion = c.clientMin;
        tls.maxVersion = c.clientMax;
        const bool shook = client.Handshake(tls);
        EXPECT_EQ(shook, c.agreed != 0) << client.LastError();
        // A failed handshake leaves no connection to send on, and in those cases the failure is
        // the expected result.
        if (!shook) continue;
        EXPECT_EQ(client.Version(), c.agreed);
        ASSERT_TRUE(client.Send(Post(kPath, "<x/>")));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 200);
    }
}

TEST(HttpsServer, VersionsNoTlsLibrarySpeaksAreRefusedAtStart)
{
    ScriptedHandler handler;
    // The refusal comes from Serve itself, before a client connects.
    EXPECT_THROW(Serve(handler, TestSettings(), {tls::Version::SSL3}), std::runtime_error);
}

TEST(HttpsServer, TellsTheLogOfEachCallOnceAnswered)
{
    ScriptedHandler handler([](std::string_view body) {
        HandledCall call = ScriptedHandler::Echo(body);
        call.summary.cnpj = "12345678000195";
        if (body == "fechar") call.answer.kind = HttpAnswer::Kind::CloseConnection;
        return call;
    });
    CallReports reports;
    const auto server = Serve(handler, TestSettings(&reports));
    {
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(Post(kPath, "<a/>", "SOAPAction: \"\"\r\n")));
        ASSERT_TRUE(client.Read());
        // Not calls: the description and a wrong path.
        ASSERT_TRUE(client.Send(Get(kPath + "?wsdl")));
        ASSERT_TRUE(client.Read());
        // Last on this connection, because a refused path closes it.
        ASSERT_TRUE(client.Send(Get("/x")));
        ASSERT_TRUE(client.Read());
    }
    {
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(Post(kPath, "fechar")));
        // Waiting for the close keeps the reports from being read while the second call is still
        // in hand.
        ASSERT_TRUE(client.WaitUntilClosed());
    }
    const auto calls = reports.All();
    // Four requests, two reports. An ASSERT, because the lines below index both entries.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].summary.cnpj, "12345678000195");
    EXPECT_EQ(calls[0].requestLine, "POST " + kPath + " HTTP/1.1");
    // The field's value is the two quote characters themselves, kept as sent and so distinct from
    // an empty string.
    EXPECT_EQ(calls[0].soapAction, "\"\"");
    EXPECT_TRUE(calls[0].answered);
    // rfind from position 0 can match only at the start, so 0 means that the head begins with this
    // status line.
    EXPECT_EQ(calls[0].replyHead.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << calls[0].replyHead;
    // 15 is the length of the echo: 5 for <eco>, 4 for <a/> and 6 for </eco>.
    EXPECT_NE(calls[0].replyHead.find("Content-Length: 15\r\n"), std::string::npos) << calls[0].replyHead;
    EXPECT_EQ(calls[0].replyBody, "<eco><a/></eco>");
    EXPECT_FALSE(calls[1].answered);
    EXPECT_TRUE(calls[1].replyHead.empty());
}

TEST(HttpsServer, AnAddressThatCannotBeBoundIsSaid)
{
    ScriptedHandler handler;
    // Must stay alive to the end of the test, since it holds the port that the second server is
    // refused.
    const auto taken = Serve(handler);
    standin::ServerSettings settings = TestSettings();
    settings.port = taken->Port();
    try {
        Serve(handler, settings);
        // Reached only if Serve returned; a runtime_error skips it and goes to the check of the
        // message.
        ADD_FAILURE() << "a taken port was bound";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(taken->Port())), std::string::npos)
            << e.what();
    }
}

TEST(HttpsServer, NamesItsHostAsTheCertificateDoes)
{
    ScriptedHandler handler;
    const struct {
        const char* address;
        // An IPv6 address goes into a URL in brackets, so that its colons are not taken for the
        // one before the port.
        const char* host;
    } cases[] = {{"127.0.0.1", "127.0.0.1"}, {"localhost", "localhost"}, {"::1", "[::1]"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        standin::ServerSettings settings = TestSettings();
        settings.address = c.address;
        std::unique_ptr<standin::HttpsServer> server;
        try {
            server = Serve(handler, settings);
        } catch (const std::runtime_error& e) {
            // A machine without IPv6 on its loopback.
            if (std::string(c.address) == "::1") continue;
            throw;
        }
        EXPECT_EQ(server->UrlHost(), c.host);
        EXPECT_NE(server->Port(), 0);
    }
}

} // namespace
} // namespace standintest
