// Saves the settings file over and over, for the tests that kill a save at
// random moments or run two savers on one file at once.
//
//   save_loop run <settings file> <saves> <set>...
//     Writes "r" to standard output once ready, waits for one byte on
//     standard input, then makes the given number of saves, with the sample
//     fields of the given sets in turn. Exit code 0 when all worked.
//
//   save_loop fork <settings file> <set>...
//     A saver per request, forked from this already started process, so a
//     test can kill a great many of them quickly. Commands on standard input,
//     one byte each:
//       'm'       make a few saves, the sets in turn, and reply with how long
//                 one took (the median, in nanoseconds, an int64_t), so a
//                 test can spread its kills over a save of this build on
//                 this machine
//       '0'..'9'  fork a saver that saves without end, the sets in turn
//                 starting at that index; replies with its pid (a pid_t)
//                 once the saver has begun its first save, however long the
//                 machine took to get it there
//       'w'       wait for that saver to end; replies with its wait status
//                 (an int)
//     At the end of input a saver still running is killed and waited for; a
//     saver also dies with the server.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "base/owned_fd.h"
#include "core/settings/settings_file.h"
#include "tests/tools/sample_fields.h"

namespace {

// Saves sets[first], sets[first + 1], ... (round the list), saves times, or
// without end when saves is 0.
int SaveInTurn(const std::string& path, const std::vector<int>& sets, std::size_t first, long saves)
{
    try {
        for (long i = 0; saves == 0 || i < saves; ++i)
            quintaro::SaveFields(path, savetest::SampleFields(sets[(first + static_cast<std::size_t>(i)) % sets.size()]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "save_loop: %s\n", e.what());
        return 1;
    }
    return 0;
}

bool ReadByte(char& c) { return ::read(STDIN_FILENO, &c, 1) == 1; }

template <typename T>
bool Reply(const T& value)
{
    return ::write(STDOUT_FILENO, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// The median time of a save, over a few saves of the sets in turn; -1 when
// one failed.
std::int64_t MeasureASave(const std::string& path, const std::vector<int>& sets)
{
    using Clock = std::chrono::steady_clock;
    std::vector<Clock::duration> took;
    for (std::size_t i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        if (SaveInTurn(path, sets, i, 1) != 0) return -1;
        took.push_back(Clock::now() - start);
    }
    std::nth_element(took.begin(), took.begin() + 10, took.end());
    return std::chrono::duration_cast<std::chrono::nanoseconds>(took[10]).count();
}

// Forks a saver that says, through a pipe, when it begins to save; returns
// its pid once it has said so (or has died first).
pid_t StartSaver(const std::string& path, const std::vector<int>& sets, std::size_t first)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    quintaro::OwnedFd begun(fds[0]);
    quintaro::OwnedFd beginning(fds[1]);
    const pid_t server = ::getpid();
    const pid_t saver = ::fork();
    if (saver == 0) {
        // Ends with this server, even when the test kills the server.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != server) ::_exit(4);
        const char go = 'b';
        if (::write(beginning.Get(), &go, 1) != 1) ::_exit(4);
        ::_exit(SaveInTurn(path, sets, first, 0));
    }
    // Without this copy of the writing end, a saver that dies before it
    // says anything ends the read as well.
    beginning = quintaro::OwnedFd();
    char said = 0;
    while (saver > 0 && ::read(begun.Get(), &said, 1) < 0 && errno == EINTR) {
    }
    return saver;
}

int Run(const std::string& path, long saves, const std::vector<int>& sets)
{
    char go = 0;
    if (!Reply('r') || !ReadByte(go)) return 3;
    return SaveInTurn(path, sets, 0, saves);
}

int Serve(const std::string& path, const std::vector<int>& sets)
{
    pid_t saver = -1;
    int result = 0;
    char command = 0;
    while (result == 0 && ReadByte(command)) {
        if (command == 'm' && saver < 0) {
            if (!Reply(MeasureASave(path, sets))) result = 3;
        } else if (command >= '0' && command <= '9' && saver < 0) {
            saver = StartSaver(path, sets, static_cast<std::size_t>(command - '0'));
            if (saver < 0 || !Reply(saver)) result = 3;
        } else if (command == 'w' && saver > 0) {
            int status = 0;
            if (::waitpid(saver, &status, 0) != saver || !Reply(status)) result = 3;
            saver = -1;
        } else {
            result = 2;
        }
    }
    // Never leaves a saver behind, whatever became of the test.
    if (saver > 0) {
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const bool run = argc >= 5 && std::strcmp(argv[1], "run") == 0;
    const bool serve = argc >= 4 && std::strcmp(argv[1], "fork") == 0;
    if (!run && !serve) {
        std::fprintf(stderr, "usage: save_loop run <settings file> <saves> <set>...\n"
                             "       save_loop fork <settings file> <set>...\n");
        return 2;
    }
    std::vector<int> sets;
    for (int i = run ? 4 : 3; i < argc; ++i) sets.push_back(std::atoi(argv[i]));
    return run ? Run(argv[2], std::strtol(argv[3], nullptr, 10), sets) : Serve(argv[2], sets);
}
