// What one connection may send and how long it may take: each limit ends
// the connection (with an answer where one helps), and the server goes on
// serving. The limits are set short; the tests wait for the server to close
// the connection, never for a time.
#include <gtest/gtest.h>

#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"

namespace standintest {
namespace {

constexpr std::chrono::milliseconds kShort{300};

standin::ServerSettings Limited(CallReports* reports = nullptr)
{
    standin::ServerSettings settings = TestSettings(reports);
    settings.limits.maxBodyBytes = 1000;
    settings.limits.maxHeaderBytes = 1024;
    settings.limits.headerTimeLimit = kShort;
    settings.limits.bodyTimeLimit = kShort;
    settings.limits.idleTimeLimit = kShort;
    return settings;
}

// The server still answers a call properly.
void ExpectServing(std::uint16_t port)
{
    RawClient client(port);
    ASSERT_TRUE(client.Handshake()) << client.LastError();
    ASSERT_TRUE(client.Send(Post(kPath, "<ok/>")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
}

TEST(ConnectionLimits, ARequestTooLargeIsAnswered413AndClosed)
{
    ScriptedHandler handler;
    CallReports reports;
    const auto server = Serve(handler, Limited(&reports));
    const std::string large(1001, 'x');
    const struct {
        const char* name;
        std::string request;
    } cases[] = {
        {"declared", Post(kPath, large)},
        // Refused on its head: nothing of the body is waited for.
        {"declared huge", "POST " + kPath + " HTTP/1.1\r\nHost: localhost\r\nContent-Length: 10000000000\r\n\r\n"},
        {"chunked", "POST " + kPath + " HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n" +
                        "3e9\r\n" + large + "\r\n0\r\n\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(c.request));
        const auto response = client.Read();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 413);
        EXPECT_NE(response->body.find("1000 bytes"), std::string::npos) << response->body;
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    EXPECT_TRUE(handler.Bodies().empty());
    const auto calls = reports.All();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].summary.result, "413");
    EXPECT_EQ(calls[0].requestLine, "POST " + kPath + " HTTP/1.1");
    ExpectServing(server->Port());
}

TEST(ConnectionLimits, AHeadTooLargeIsAnswered431AndClosed)
{
    ScriptedHandler handler;
    const auto server = Serve(handler, Limited());
    RawClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    ASSERT_TRUE(client.Send(Post(kPath, "<x/>", "X-Enchimento: " + std::string(2000, 'a') + "\r\n")));
    const auto response = client.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 431);
    EXPECT_TRUE(client.WaitUntilClosed());
    ExpectServing(server->Port());
}

// Each client keeps sending, a byte at a time, well inside the size limits:
// only the time limits can end it.
TEST(ConnectionLimits, AClientThatTakesTooLongIsClosed)
{
    ScriptedHandler handler;
    const auto server = Serve(handler, Limited());
    std::string endlessHead = "POST " + kPath + " HTTP/1.1\r\nHost: localhost\r\nX-Devagar: ";
    endlessHead.append(600, 'a');
    const std::string bodyComing = Post(kPath, std::string(900, 'b'));
    const std::size_t headEnd = bodyComing.find("\r\n\r\n") + 4;
    const struct {
        const char* name;
        std::string sentAtOnce;
        std::string dripped;
    } cases[] = {
        {"a head that never ends", "", endlessHead},
        {"a body that comes slowly", bodyComing.substr(0, headEnd), bodyComing.substr(headEnd)},
        {"a second request that comes slowly", Post(kPath, "<um/>"), endlessHead},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(c.sentAtOnce));
        if (c.sentAtOnce.find("<um/>") != std::string::npos) {
            ASSERT_TRUE(client.Read());
        }
        EXPECT_TRUE(client.DripUntilClosed(c.dripped, std::chrono::milliseconds(20)));
    }
    ExpectServing(server->Port());
}

TEST(ConnectionLimits, AConnectionThatSendsNothingIsClosed)
{
    ScriptedHandler handler;
    const auto server = Serve(handler, Limited());
    {
        SCOPED_TRACE("no handshake");
        RawClient client(server->Port());
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    {
        SCOPED_TRACE("no request after the handshake");
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    {
        SCOPED_TRACE("no request after an answer");
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send(Post(kPath, "<um/>")));
        ASSERT_TRUE(client.Read());
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    {
        SCOPED_TRACE("half a head");
        RawClient client(server->Port());
        ASSERT_TRUE(client.Handshake());
        ASSERT_TRUE(client.Send("POST " + kPath + " HTTP/1.1\r\nHo"));
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    ExpectServing(server->Port());
}

TEST(ConnectionLimits, WhatIsNotTlsEndsTheConnectionAndNotTheServer)
{
    ScriptedHandler handler;
    const auto server = Serve(handler, Limited());
    std::string noise;
    for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) & 0xff);
    // A record header announcing a ClientHello, then a hello cut short.
    const std::string cutHello("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11);
    const std::string hugeRecord("\x16\x03\x01\xff\xff", 5);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"noise", noise},
        {"HTTP in the clear", Post(kPath, "<x/>")},
        {"a hello cut short", cutHello},
        {"a record longer than TLS allows", hugeRecord + std::string(2000, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawClient client(server->Port());
        ASSERT_TRUE(client.Send(c.bytes));
        EXPECT_TRUE(client.WaitUntilClosed());
    }
    ExpectServing(server->Port());
}

} // namespace
} // namespace standintest
