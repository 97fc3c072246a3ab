// Preloaded (LD_PRELOAD) into a Qt program that start_timer runs: once the
// first top-level window has been exposed and painted, it writes to
// start_timer's pipe the moment the application object was made, the moment
// the window was shown and the peak resident memory then, and ends the
// process. The programs measured know nothing of it.
#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

namespace {

long long NowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Peak resident set so far, in KiB.
long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

class ShownProbe : public QObject {
public:
    explicit ShownProbe(long long applicationMade) : applicationMade_(applicationMade) {}

    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Expose) {
            const auto* window = qobject_cast<QWindow*>(target);
            if (window && window->isTopLevel()) {
                seen_ = true;
                // Queued: the expose handler paints first, then this runs.
                QMetaObject::invokeMethod(this, &ShownProbe::Report, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void Report()
    {
        char line[128];
        const int n = std::snprintf(line, sizeof line, "%lld %lld %ld\n", applicationMade_, NowNs(), PeakResidentKiB());
        if (const char* fd = std::getenv("QUINTARO_PROBE_FD")) {
            if (write(std::atoi(fd), line, static_cast<std::size_t>(n)) != n) _exit(3);
        }
        _exit(0); // the measurement ends here; nothing of the program's own shutdown is wanted
    }

    long long applicationMade_;
    bool seen_ = false;
};

// Runs as the application object is made, after the libraries have been
// loaded and the program's start-up code before it has run.
void InstallProbe()
{
    static ShownProbe probe(NowNs());
    QCoreApplication::instance()->installEventFilter(&probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
