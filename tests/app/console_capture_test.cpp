#include <gtest/gtest.h>

#include "app/core/console_capture.h"
#include "tests/support/scoped_env.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using quintaro::GetDosOutPut;
namespace fs = std::filesystem;

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Folder(const testsupport::TempDir& dir) { return dir.path().string() + "/"; }

int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Puts a file in place of the program's standard input for one scope.
class ScopedStdin {
public:
    explicit ScopedStdin(const fs::path& file) : saved_(fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0))
    {
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        dup2(fd, STDIN_FILENO);
        close(fd);
    }
    ~ScopedStdin()
    {
        dup2(saved_, STDIN_FILENO);
        close(saved_);
    }
    ScopedStdin(const ScopedStdin&) = delete;
    ScopedStdin& operator=(const ScopedStdin&) = delete;

private:
    int saved_;
};

// Lowers the descriptor limit to the lowest free descriptor, so that no new
// descriptor can be opened until the scope ends.
class ScopedNoFreeDescriptor {
public:
    ScopedNoFreeDescriptor()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = dup(STDERR_FILENO);
        close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~ScopedNoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
    ScopedNoFreeDescriptor(const ScopedNoFreeDescriptor&) = delete;
    ScopedNoFreeDescriptor& operator=(const ScopedNoFreeDescriptor&) = delete;

private:
    rlimit saved_{};
};

// Numbered lines, so that a lost, doubled or swapped piece shows.
std::string NumberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the station tool's output\n";
    return text;
}

TEST(GetDosOutPut, LongOutputIsJoinedExactlyInOrder)
{
    testsupport::TempDir dir;
    // Larger than the pipe's 64 KiB: the command would stall for ever if the
    // pipe were not drained while it runs.
    const std::string big = NumberedLines(4000);
    ASSERT_GT(big.size(), 128u * 1024);
    WriteFile(dir.path() / "big.txt", big);

    const struct {
        const char* comando;
        std::string expected;
    } cases[] = {
        {"cat big.txt", big},
        // Many small writes racing the reads.
        {"i=0; while [ $i -lt 300 ]; do echo \"line $i of the station tool's output\"; i=$((i+1)); done",
         NumberedLines(300)},
    };
    for (const auto& c : cases) {
        const std::string output = GetDosOutPut(c.comando, Folder(dir));
        EXPECT_EQ(output.size(), c.expected.size()) << c.comando;
        EXPECT_TRUE(output == c.expected) << c.comando;
    }
}

TEST(GetDosOutPut, StandardErrorSharesThePipeInOrder)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut("echo one; echo two >&2; echo three; echo four >&2", Folder(dir)),
              "one\ntwo\nthree\nfour\n");
}

TEST(GetDosOutPut, OutputIsKeptWhateverTheExitStatus)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut("printf 'said this'; exit 7", Folder(dir)), "said this");
}

TEST(GetDosOutPut, RunsInTheGivenFolder)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut("pwd -P", Folder(dir)), fs::canonical(dir.path()).string() + "\n");
}

TEST(GetDosOutPut, HandsOnTheProgramsStandardInput)
{
    testsupport::TempDir dir;
    WriteFile(dir.path() / "input.txt", "typed into the program\n");
    ScopedStdin input(dir.path() / "input.txt");
    EXPECT_EQ(GetDosOutPut("cat", Folder(dir)), "typed into the program\n");
}

TEST(GetDosOutPut, NothingStartedGivesEmptyText)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut("echo never", Folder(dir) + "missing/"), "");

    // No descriptor left for the pipe.
    std::string output = "unset";
    {
        ScopedNoFreeDescriptor limit;
        output = GetDosOutPut("echo never", Folder(dir));
    }
    EXPECT_EQ(output, "");
}

TEST(GetDosOutPut, LeavesNoDescriptorAndNoChildBehind)
{
    testsupport::TempDir dir;
    const int before = OpenDescriptorCount();
    EXPECT_EQ(GetDosOutPut("echo out; echo err >&2", Folder(dir)), "out\nerr\n");
    EXPECT_EQ(GetDosOutPut("echo never", Folder(dir) + "missing/"), "");
    EXPECT_EQ(GetDosOutPut("exit 3", Folder(dir)), "");
    EXPECT_EQ(OpenDescriptorCount(), before);

    // Every child has been waited for.
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(GetDosOutPut, PipeReachesTheCommandOnlyAsItsOutput)
{
    testsupport::TempDir dir;
    // Lists every descriptor of the shell, other than 1 and 2, that is open
    // on the same pipe as its standard output.
    const char* comando =
        "pipe=$(readlink /proc/$$/fd/1)\n"
        "for f in /proc/$$/fd/*; do\n"
        "  case ${f##*/} in 1|2) continue;; esac\n"
        "  [ \"$(readlink \"$f\")\" = \"$pipe\" ] && echo \"also on ${f##*/}\"\n"
        "done\n"
        "echo checked\n";
    EXPECT_EQ(GetDosOutPut(comando, Folder(dir)), "checked\n");
}

TEST(GetDosOutPut, ZeroBytesAreDropped)
{
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut(R"(printf 'AB\000CD\000')", Folder(dir)), "ABCD");
}

TEST(GetDosOutPut, CharacterSplitBetweenTwoReadsSurvives)
{
    testsupport::ScopedLocale locale("C.UTF-8");
    if (!locale.available()) GTEST_SKIP() << "C.UTF-8 locale not installed";
    testsupport::TempDir dir;

    // Reads take 255 bytes; each character is placed to straddle that mark
    // at every one of its inner boundaries.
    for (const std::string character : {"\xC3\xA1", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (std::size_t before = 1; before < character.size(); ++before) {
            const std::string text = std::string(255 - before, 'a') + character + "b\n";
            WriteFile(dir.path() / "out.txt", text);
            EXPECT_EQ(GetDosOutPut("cat out.txt", Folder(dir)), text) << character.size() << "/" << before;
        }
    }
}

TEST(GetDosOutPut, ReadsTheLocalesCharacterSet)
{
    testsupport::ScopedLocale locale("pt_BR.ISO-8859-1");
    if (!locale.available()) GTEST_SKIP() << "pt_BR.ISO-8859-1 locale not installed";
    testsupport::TempDir dir;
    EXPECT_EQ(GetDosOutPut(R"(printf 'Jo\343o Jos\351 \341\n')", Folder(dir)), "João José á\n");
}

} // namespace
