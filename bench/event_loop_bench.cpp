// How promptly the window's event loop answers while a run's call waits on
// a server that never answers: a timer posted every 10 ms notes how late
// each tick comes, for a few seconds, and the percentiles are printed.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "window/main_window.h"
#include "authorizer/operations.h"
#include "tests/support/listener_nobody_accepts.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr int kTickMs = 10;
constexpr int kMeasureMs = 5000;

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testsupport::TempDir folder;
    // The password key goes to a scratch folder, never the user's.
    setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
    QApplication app(argc, argv);

    testsupport::ListenerNobodyAccepts silent;
    quintaro::MainWindow window([&](quintaro::MainWindow::Seams& s) {
        s.settingsPath = (folder.path() / "Quintaro.ini").string();
        s.transcriptFolder = (folder.path() / "runs").string();
        s.showMessage = [](const std::string&, const quintaro::BoxExtras&) {};
        s.showError = [](const std::string& text, const quintaro::BoxExtras&) { std::fprintf(stderr, "event_loop_bench: %s\n", text.c_str()); };
        s.stationDna = [](const quintaro::StationDnaQuery&, const base::AbortSignal&,
                           const quintaro::StationToolStatus&) {
            return quintaro::StationDna{"DNA", {}, "DNA", {}};
        };
        s.serviceOptions.address =
            silent.Address("https") + "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
    });
    window.show();
    window.runButton.click();

    std::vector<double> lateMs;
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    // A loop of its own: quitting the application would close the window.
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        lateMs.push_back(std::max(0.0, static_cast<double>(now - last) / 1e6 - kTickMs));
        last = now;
        if (clock.elapsed() >= kMeasureMs) loop.quit();
    });
    tick.start(kTickMs);
    loop.exec();

    const bool waited = window.RunInProgress();
    window.close();  // aborts the call
    if (!waited || lateMs.size() < 100) {
        std::fprintf(stderr, "event_loop_bench: the call did not wait for the whole measurement\n");
        return 1;
    }
    std::printf("ticks=%zu p50_ms=%.2f p99_ms=%.2f max_ms=%.2f\n", lateMs.size(), Percentile(lateMs, 0.5),
                Percentile(lateMs, 0.99), *std::max_element(lateMs.begin(), lateMs.end()));
    return 0;
}
