// Start-up of Qt programs, from exec to the first window exposed and
// painted, with the peak resident memory at that moment. Each program is run
// in turn under QT_QPA_PLATFORM=offscreen with shown_probe preloaded; the
// programs alternate so that both see the same background load.
//
//   start_timer <shown_probe.so> <runs> <program> [<program>...]
//
// Prints one line per program: its path, then medians of the milliseconds to
// the application object, the milliseconds to the window shown, and the
// peak resident KiB then.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double applicationMs;
    double shownMs;
    long peakKiB;
};

// A pipe whose ends close with it.
class Pipe {
public:
    Pipe()
    {
        if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
        fcntl(fds_[0], F_SETFD, FD_CLOEXEC);
    }
    ~Pipe()
    {
        CloseWriteEnd();
        close(fds_[0]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int ReadEnd() const { return fds_[0]; }
    int WriteEnd() const { return fds_[1]; }
    void CloseWriteEnd()
    {
        if (fds_[1] >= 0) close(fds_[1]);
        fds_[1] = -1;
    }

private:
    int fds_[2];
};

long long NowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

Sample RunOnce(const std::string& probe, const std::string& program)
{
    Pipe report;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("LD_PRELOAD=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) env.push_back(entry);
    }
    env.push_back("LD_PRELOAD=" + probe);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("QUINTARO_PROBE_FD=" + std::to_string(report.WriteEnd()));
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};

    const long long start = NowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        throw std::runtime_error("cannot start " + program);
    report.CloseWriteEnd();

    char line[128] = {};
    pollfd wait{report.ReadEnd(), POLLIN, 0};
    ssize_t got = 0;
    if (poll(&wait, 1, 30'000) == 1) got = read(report.ReadEnd(), line, sizeof line - 1);
    if (got <= 0) kill(pid, SIGKILL); // never showed a window: ours to end
    int status = 0;
    waitpid(pid, &status, 0);
    long long made = 0;
    long long shown = 0;
    long peak = 0;
    if (got <= 0 || std::sscanf(line, "%lld %lld %ld", &made, &shown, &peak) != 3)
        throw std::runtime_error(program + " showed no window");
    return {static_cast<double>(made - start) / 1e6, static_cast<double>(shown - start) / 1e6, peak};
}

template <class T>
T Median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <shown_probe.so> <runs> <program>...\n", argv[0]);
        return 2;
    }
    const std::string probe = argv[1];
    const int runs = std::atoi(argv[2]);
    const std::vector<std::string> programs(argv + 3, argv + argc);
    try {
        for (const std::string& p : programs) RunOnce(probe, p); // warm the page cache
        std::vector<std::vector<double>> made(programs.size());
        std::vector<std::vector<double>> shown(programs.size());
        std::vector<std::vector<long>> kib(programs.size());
        for (int r = 0; r < runs; ++r) {
            for (std::size_t i = 0; i < programs.size(); ++i) {
                const Sample s = RunOnce(probe, programs[i]);
                made[i].push_back(s.applicationMs);
                shown[i].push_back(s.shownMs);
                kib[i].push_back(s.peakKiB);
            }
        }
        for (std::size_t i = 0; i < programs.size(); ++i)
            std::printf("%s %.2f %.2f %ld\n", programs[i].c_str(), Median(made[i]), Median(shown[i]), Median(kib[i]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "start_timer: %s\n", e.what());
        return 1;
    }
    return 0;
}
