// The settings file under killed and concurrent saves, with real processes:
// the test-only program save_loop saves in a loop and is killed at random
// moments, or two of it save one file at once.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>

#include "core/secrets/password_key.h"
#include "core/settings/settings_file.h"
#include "tests/core/child_process.h"
#include "tests/core/settings_on_disk.h"

namespace {

using quintaro::SaveFields;
using savetest::SampleFields;
using settingstest::ChildProcess;
using settingstest::HoldsOneOfTheSets;
using settingstest::HowItEnded;
using settingstest::ReadText;

// A crash here is a killed process, not a lost disk, so the folder may be in
// memory: there a save costs no disk flushes, and many kills fit in a short
// test. The rename that makes a save whole works the same on any file system.
std::filesystem::path MemoryBackedFolder()
{
    const std::filesystem::path shm = "/dev/shm";
    std::error_code ec;
    if (std::filesystem::is_directory(shm, ec) && ::access(shm.c_str(), W_OK | X_OK) == 0) return shm;
    return std::filesystem::temp_directory_path();
}

class SettingsCrashTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The file is whole before the first kill, and the key is made once,
        // before any saver runs.
        SaveFields(path_, SampleFields(0));
        key_ = quintaro::ReadPasswordKey();
        ASSERT_TRUE(key_);
    }

    settingstest::ScopedKeyFolder keys_;
    testsupport::TempDir dir_{MemoryBackedFolder()};
    std::string path_ = (dir_.path() / "Quintaro.ini").string();
    std::optional<quintaro::SecretKey> key_;
};

TEST_F(SettingsCrashTest, AKillAtAnyMomentLeavesEachKeyOldOrNew)
{
    using Clock = std::chrono::steady_clock;
    ChildProcess server({QUINTARO_SAVE_LOOP, "fork", path_, "0", "1"});
    // A saver saves without end from the moment it says it has begun, so a
    // kill after that always falls inside a save. Spread over two saves of
    // this build on this machine, the kills fall at any point of one, as
    // likely inside a write as the write's share of a save, however slow the
    // sanitizers or the load make it. A measurement that is off only shifts
    // that spread.
    server.Send('m');
    const auto aSave = std::chrono::nanoseconds(server.Receive<std::int64_t>());
    ASSERT_GT(aSave.count(), 0) << "the measuring saves failed";
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<std::int64_t> delay(0, 2 * aSave.count());
    const std::vector<std::string> clearPasswords = settingstest::SamplePasswordForms();
    int killsLeavingATempFile = 0;
    // A thousand kills, or fewer on a machine so slow (sanitizers under heavy
    // load) that they would not fit the test's time limit: after a minute it
    // stops at the first kill past the hundredth once one fell inside a write.
    constexpr int kKills = 1000;
    constexpr int kFewestKills = 100;
    const auto enough = Clock::now() + std::chrono::minutes(1);
    int kill = 0;

    for (; kill < kKills; ++kill) {
        if (kill >= kFewestKills && killsLeavingATempFile > 0 && Clock::now() > enough) break;
        // Savers start with the two sets in turn, so most kills fall in a
        // save that changes the values.
        server.Send(static_cast<char>('0' + kill % 2));
        const pid_t saver = server.Receive<pid_t>();
        // Waited out on the clock: a sleep this short would end at the
        // timer's granularity, not at the drawn moment.
        for (const auto at = Clock::now() + std::chrono::nanoseconds(delay(random)); Clock::now() < at;) {
        }
        ASSERT_EQ(::kill(saver, SIGKILL), 0);
        server.Send('w');
        const int status = server.Receive<int>();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver ended with " << HowItEnded(status);

        ASSERT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {0, 1})) << "after kill " << kill;
        // The temporary file the kill left, if any: the next save removes it.
        const auto temps = settingstest::TempFilesIn(dir_.path());
        ASSERT_LE(temps.size(), 1u) << "temporary files pile up after kill " << kill;
        ASSERT_EQ(settingstest::EntriesIn(dir_.path()), 1 + temps.size());
        killsLeavingATempFile += static_cast<int>(temps.size());
        // Even a half-written one holds the passwords only protected.
        for (const auto& temp : temps) ASSERT_FALSE(settingstest::HoldsAnyOf(ReadText(temp), clearPasswords)) << temp;
    }
    std::printf("[ kills    ] a save took %lld us; %d of %d kills fell inside a write\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(aSave).count()),
                killsLeavingATempFile, kill);
    // Each kill falls inside a write with the write's share of a save as its
    // chance, a share far above a thousandth.
    EXPECT_GT(killsLeavingATempFile, 0) << "no kill fell inside a write";

    SaveFields(path_, SampleFields(1));
    EXPECT_EQ(settingstest::EntriesIn(dir_.path()), 1u);
    EXPECT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {1}));
}

TEST_F(SettingsCrashTest, TwoProcessesSavingAtOnceNeverTearTheFile)
{
    SaveFields(path_, SampleFields(2));
    ChildProcess first({QUINTARO_SAVE_LOOP, "run", path_, "300", "2"});
    ChildProcess second({QUINTARO_SAVE_LOOP, "run", path_, "300", "3"});
    ASSERT_EQ(first.Receive<char>(), 'r');
    ASSERT_EQ(second.Receive<char>(), 'r');
    first.Send('g');
    second.Send('g');

    // Read while they write, until both are done.
    std::optional<int> firstEnded;
    std::optional<int> secondEnded;
    int samples = 0;
    while (!firstEnded || !secondEnded) {
        ASSERT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {2, 3})) << "at sample " << samples;
        ++samples;
        if (!firstEnded) firstEnded = first.Ended();
        if (!secondEnded) secondEnded = second.Ended();
    }
    // Neither failed, as it would if one removed the other's temporary file
    // while it was being written.
    EXPECT_EQ(*firstEnded, 0) << HowItEnded(*firstEnded);
    EXPECT_EQ(*secondEnded, 0) << HowItEnded(*secondEnded);

    EXPECT_TRUE(HoldsOneOfTheSets(ReadText(path_), key_, {2, 3}));
    EXPECT_EQ(settingstest::EntriesIn(dir_.path()), 1u);
}

} // namespace
