// How many connections the server holds and what they cost it: the one
// beyond a cap is closed at once and told, a connection that has not begun
// TLS holds a few KiB, and the memory of connections that went goes back
// to the system.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "tests/standin/raw_tls_client.h"
#include "tests/standin/served_handler.h"

namespace standintest {
namespace {

using namespace std::chrono_literals;

// Resident memory of this process, in KiB.
long ResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// Room for this many connections (and their clients, in this process).
void RaiseDescriptorLimit(std::size_t connections)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    if (limit.rlim_cur < 2 * connections + 200) GTEST_SKIP() << "the descriptor limit is " << limit.rlim_cur;
}

// A call answered: every connection made before it has been accepted.
bool Answered(std::uint16_t port)
{
    RawClient client(port);
    if (!client.Handshake()) return false;
    if (!client.Send(Post(kPath, "<ok/>"))) return false;
    const auto response = client.Read();
    return response && response->status == 200;
}

constexpr std::size_t kMany = 1000;

// A server that closes no connection for taking its time, once it has
// answered a first call (its threads and buffers made).
std::unique_ptr<standin::HttpsServer> ServeMany(ScriptedHandler& handler)
{
    standin::ServerSettings settings = TestSettings();
    settings.limits.headerTimeLimit = 10min;
    settings.limits.idleTimeLimit = 10min;
    auto server = Serve(handler, settings);
    EXPECT_TRUE(Answered(server->Port()));
    return server;
}

class RefusedConnections {
public:
    void Add(const standin::RefusedConnection& refused)
    {
        const std::lock_guard lock(mutex_);
        told_.push_back(refused);
    }
    std::vector<standin::RefusedConnection> All() const
    {
        const std::lock_guard lock(mutex_);
        return told_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<standin::RefusedConnection> told_;
};

TEST(ConnectionCaps, TheConnectionBeyondACapIsClosedAtOnceAndTold)
{
    const struct {
        const char* name;
        std::size_t inAll;
        std::size_t perAddress;
        bool fromAddress;
    } cases[] = {
        {"in all", 8, 100, false},
        {"from one address", 100, 8, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHandler handler;
        RefusedConnections refused;
        standin::ServerSettings settings = TestSettings();
        settings.limits.maxConnections = c.inAll;
        settings.limits.maxConnectionsPerAddress = c.perAddress;
        // Longer than the test: a connection held is never closed for taking its time.
        settings.limits.headerTimeLimit = 10min;
        settings.limits.idleTimeLimit = 10min;
        settings.onRefused = [&refused](const standin::RefusedConnection& r) { refused.Add(r); };
        const auto server = Serve(handler, settings);

        std::vector<std::unique_ptr<RawClient>> held;
        for (int i = 0; i < 7; ++i) held.push_back(std::make_unique<RawClient>(server->Port()));
        // The eighth does a call and stays: the cap counts it too.
        held.push_back(std::make_unique<RawClient>(server->Port()));
        ASSERT_TRUE(held.back()->Handshake());
        ASSERT_TRUE(held.back()->Send(Post(kPath, "<ok/>")));
        ASSERT_TRUE(held.back()->Read());
        for (int i = 0; i < 3; ++i) {
            RawClient beyond(server->Port());
            EXPECT_TRUE(beyond.WaitUntilClosed(60s));
        }
        const auto told = refused.All();
        // The 1st and 2nd, not the 3rd: a flood makes a line per doubling.
        ASSERT_EQ(told.size(), 2u);
        EXPECT_EQ(told[0].address, "127.0.0.1");
        EXPECT_EQ(told[0].fromAddress, c.fromAddress);
        EXPECT_EQ(told[0].limit, 8u);
        EXPECT_EQ(told[1].refused, 2u);

        // One goes: another is served, once the server has seen it go.
        held.pop_back();
        bool served = false;
        const auto bound = std::chrono::steady_clock::now() + 60s;
        while (!served && std::chrono::steady_clock::now() < bound) served = Answered(server->Port());
        EXPECT_TRUE(served);
    }
}

// Each waits for the client's first bytes: a socket and a few hundred bytes
// of state, no TLS buffers.
TEST(ConnectionCaps, AConnectionThatHasNotBegunTlsHoldsAFewKiB)
{
    RaiseDescriptorLimit(kMany);
    ScriptedHandler handler;
    const auto server = ServeMany(handler);
    const long before = ResidentKiB();
    std::vector<std::unique_ptr<RawClient>> held;
    for (std::size_t i = 0; i < kMany; ++i) held.push_back(std::make_unique<RawClient>(server->Port()));
    ASSERT_TRUE(Answered(server->Port()));
    const long each = (ResidentKiB() - before) * 1024 / static_cast<long>(kMany);
    // With its TLS stream made at once, one held some 88 KiB.
    EXPECT_LT(each, 8 * 1024) << each << " bytes each";
}

// After a thousand connections with TLS come and go, the process is back
// within a few MiB of where it was.
TEST(ConnectionCaps, TheMemoryOfConnectionsThatWentGoesBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator keeps what is freed in its quarantine";
#endif
    RaiseDescriptorLimit(kMany);
    ScriptedHandler handler;
    const auto server = ServeMany(handler);
    const long before = ResidentKiB();
    {
        std::vector<std::unique_ptr<RawClient>> held;
        for (std::size_t i = 0; i < kMany; ++i) {
            held.push_back(std::make_unique<RawClient>(server->Port()));
            ASSERT_TRUE(held.back()->Handshake()) << held.back()->LastError();
        }
        ASSERT_TRUE(Answered(server->Port()));
        const long peak = ResidentKiB();
        ASSERT_GT(peak - before, 16 * 1024) << "the connections cost too little to show anything";
    }
    // The server sees each close in its own time: wait until it has let
    // the last one go and given its memory back.
    ASSERT_TRUE(server->WaitForNoConnections(60s));
    const long after = ResidentKiB();
    EXPECT_LT(after - before, 8 * 1024) << before << " KiB before, " << after << " KiB after";
}

} // namespace
} // namespace standintest
