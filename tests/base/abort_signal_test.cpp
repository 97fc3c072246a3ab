// The abort signal by itself: raised from another thread, it ends a wait at
// once; raised again, it stays raised.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "base/abort_signal.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Far longer than any test may take: only the signal can end such a wait.
constexpr auto kLongWait = 30s;
// A sleep ends well within this once raised; the printed figure is the one
// that matters, the bound only says the sleep was not waited out.
constexpr auto kEndsWithin = 10s;
constexpr auto kRaiseAfter = 50ms;

bool Readable(const base::AbortSignal& signal)
{
    pollfd p{signal.Fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

TEST(AbortSignal, NotRaisedLetsEveryWaitRunItsCourse)
{
    const auto signal = base::AbortSignal::Create();
    EXPECT_FALSE(signal->Raised());
    EXPECT_FALSE(Readable(*signal));
    EXPECT_NO_THROW(signal->ThrowIfRaised());
    const auto start = Clock::now();
    EXPECT_NO_THROW(signal->Sleep(kRaiseAfter));
    EXPECT_GE(Clock::now() - start, kRaiseAfter);
}

TEST(AbortSignal, RaisedFromAnotherThreadEndsASleepAtOnce)
{
    const auto signal = base::AbortSignal::Create();
    Clock::time_point raisedAt;
    std::thread raiser([&] {
        std::this_thread::sleep_for(kRaiseAfter);
        raisedAt = Clock::now();
        signal->Raise();
    });
    EXPECT_THROW(signal->Sleep(kLongWait), base::AbortError);
    const auto ended = Clock::now();
    raiser.join();
    const auto took = ended - raisedAt;
    std::printf("[ abort    ] the sleep ended %lld us after the raise\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count()));
    EXPECT_LT(took, kEndsWithin);
}

TEST(AbortSignal, RaisedTwiceStaysRaised)
{
    const auto signal = base::AbortSignal::Create();
    signal->Raise();
    signal->Raise();
    EXPECT_TRUE(signal->Raised());
    EXPECT_TRUE(Readable(*signal));
    EXPECT_THROW(signal->ThrowIfRaised(), base::AbortError);
    // A wait that starts after the raise ends before it begins, also one of
    // no time at all.
    const auto start = Clock::now();
    EXPECT_THROW(signal->Sleep(kLongWait), base::AbortError);
    EXPECT_THROW(signal->Sleep(0ms), base::AbortError);
    EXPECT_LT(Clock::now() - start, kEndsWithin);
    // Nothing consumed it.
    EXPECT_TRUE(signal->Raised());
}

} // namespace
