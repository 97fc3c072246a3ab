// Destroying the server: it stops accepting, closes the connections waiting
// for a request, answers the calls in flight, and does not wait for ever
// on one that would never end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"

namespace standintest {
namespace {

// A handler that holds each call until released.
class Gate {
public:
    void Enter()
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    bool WaitEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_; });
    }
    void Open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

// Until the server's port refuses a connection: its acceptor is closed.
bool WaitUntilRefused(std::uint16_t port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            RawClient probe(port);
        } catch (const std::runtime_error&) {
            return true;
        }
    }
    return false;
}

TEST(Shutdown, ACallInFlightStillGetsItsAnswer)
{
    Gate gate;
    ScriptedHandler handler([&](std::string_view body) {
        gate.Enter();
        return ScriptedHandler::Echo(body);
    });
    auto server = Serve(handler);
    const std::uint16_t port = server->Port();

    RawClient idle(port);
    ASSERT_TRUE(idle.Handshake());
    RawClient calling(port);
    ASSERT_TRUE(calling.Handshake());
    ASSERT_TRUE(calling.Send(Post(kPath, "<em-voo/>")));
    ASSERT_TRUE(gate.WaitEntered());

    auto stopped = std::async(std::launch::async, [&] { server.reset(); });
    ASSERT_TRUE(WaitUntilRefused(port));
    // The connection with nothing in flight goes at once.
    EXPECT_TRUE(idle.WaitUntilClosed());
    gate.Open();
    const auto response = calling.Read();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body, "<eco><em-voo/></eco>");
    EXPECT_EQ(response->Field("Connection"), "close");
    EXPECT_TRUE(calling.WaitUntilClosed());
    stopped.get();
}

TEST(Shutdown, ACallThatWouldNeverEndIsNotWaitedForBeyondTheLimit)
{
    std::promise<void> called;
    ScriptedHandler handler([&](std::string_view body) {
        standin::HandledCall call = ScriptedHandler::Echo(body);
        call.answer.delay = std::chrono::hours(24);
        called.set_value();
        return call;
    });
    standin::ServerSettings settings = TestSettings();
    settings.limits.drainTimeLimit = std::chrono::milliseconds(200);
    auto server = Serve(handler, settings);
    RawClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    ASSERT_TRUE(client.Send(Post(kPath, "<sem-fim/>")));
    ASSERT_EQ(called.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    server.reset();
    EXPECT_TRUE(client.WaitUntilClosed());
}

} // namespace
} // namespace standintest
