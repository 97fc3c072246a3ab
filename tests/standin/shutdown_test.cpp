// Destroying the stand-in: it stops accepting, closes the connections
// waiting for a request, answers the calls in flight, and does not wait for
// ever on one that would never end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>

#include "standin/stand_in.h"
#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"

namespace standintest {
namespace {

// A handler that holds each call until released.
class Gate {
public:
    // Marks the gate as entered, wakes WaitEntered, then blocks until Open. Neither flag is ever
    // set back, so a gate works once: after Open, later calls pass straight through.
    void Enter()
    {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    // Gives false after 60 seconds, so a call that never reaches the handler fails the test
    // instead of hanging it.
    bool WaitEntered()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return entered_; });
    }
    void Open()
    {
        // The flag changes under the mutex, so a waiter cannot check it, miss the notification and
        // then sleep for good.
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

std::unique_ptr<standin::StandIn> StandInWith(ScriptedHandler::Script script,
                                              std::chrono::seconds drainTimeLimit = std::chrono::seconds(10))
{
    const auto files = testsupport::TestPki::Get().Files(testsupport::TestCert::Localhost);
    standin::StandInOptions options;
    // Port 0 lets the system pick a free port; the tests read the real one from Port().
    options.port = 0;
    options.certificate = files.cert;
    options.key = files.key;
    options.threads = 2;
    options.drainTimeLimit = drainTimeLimit;
    return std::make_unique<standin::StandIn>(options, std::make_unique<ScriptedHandler>(std::move(script)));
}

// Until the server's port refuses a connection: its acceptor is closed.
bool WaitUntilRefused(std::uint16_t port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        // A connection that succeeds is dropped at the end of the block and tried again. A
        // std::runtime_error from the constructor is taken as the refusal.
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
    // Declared before the server, so it is destroyed after it: the script holds a reference to the
    // gate.
    Gate gate;
    auto server = StandInWith([&](std::string_view body) {
        gate.Enter();
        return ScriptedHandler::Echo(body);
    });
    const std::uint16_t port = server->Port();

    RawClient idle(port);
    ASSERT_TRUE(idle.Handshake());
    RawClient calling(port);
    ASSERT_TRUE(calling.Handshake());
    ASSERT_TRUE(calling.Send(Post(kPath, "<em-voo/>")));
    ASSERT_TRUE(gate.WaitEntered());

    // Destruction waits for the held call, so it runs on another thread while this one goes on
    // checking. Once the port refuses connections, shutdown has surely begun, and the gate is
    // opened only after that. Opened earlier, the call might be answered by a server not yet
    // stopping, and the test would prove nothing.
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
    // Waits for the destructor to finish, and rethrows anything thrown on that thread.
    stopped.get();
}

TEST(Shutdown, ACallThatWouldNeverEndIsNotWaitedForBeyondTheLimit)
{
    std::promise<void> called;
    auto server = StandInWith(
        [&](std::string_view body) {
            standin::HandledCall call = ScriptedHandler::Echo(body);
            // The script returns at once and the day-long wait is in the answer's delay, so it is
            // the server that has to give up on it, here with a limit of one second.
            call.answer.delay = std::chrono::hours(24);
            called.set_value();
            return call;
        },
        std::chrono::seconds(1));
    RawClient client(server->Port());
    ASSERT_TRUE(client.Handshake());
    ASSERT_TRUE(client.Send(Post(kPath, "<sem-fim/>")));
    // Makes sure the call has reached the handler before the server is destroyed; otherwise the
    // connection might count as idle and close without the limit being tried.
    ASSERT_EQ(called.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    server.reset();
    EXPECT_TRUE(client.WaitUntilClosed());
}

} // namespace
} // namespace standintest
