// A test window whose run talks to a scripted authorizer: no real waits, no
// dialogs, and a log of the boxes and waits in order.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "window/main_window.h"
#include "tests/window/box_text.h"
#include "tests/core/scripted_service.h"
#include "tests/core/settings_fixtures.h"
#include "tests/support/scoped_env.h"

namespace quintaro {

// Reaches the window's choices, as the run does.
class MainWindowTestPeer {
public:
    static const std::string& BuyerCpf(const MainWindow& w) { return w.buyerCpf_; }
    static const std::string& Barcode(const MainWindow& w) { return w.barcode_; }
    static Credentials Fields(const MainWindow& w) { return w.CurrentFields(); }
};

} // namespace quintaro

class WindowTest : public testing::Test {
protected:
    using Peer = quintaro::MainWindowTestPeer;
    using Seams = quintaro::MainWindow::Seams;

    // Boxes and beeps are logged on the window's thread; the waits, on the
    // run's worker, only count (onSleep runs there, with the sleep's number).
    void Open()
    {
        window = std::make_unique<quintaro::MainWindow>([this](Seams& s) {
            s.settingsPath = settingsPath;
            s.transcriptFolder = (dir.path() / "runs").string();
            s.showMessage = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("message: " + FixedText(text, extras));
                headlines.push_back(text);
                if (onMessage) onMessage();
            };
            s.showError = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                log.push_back("error: " + FixedText(text, extras));
                headlines.push_back(text);
                errorDetails.push_back(extras.informative + "\n\n" + extras.details);
            };
            s.beep = [this] { log.push_back("beep"); };
            s.service = enginetest::CallsTo(&service);
            s.stationDna = [](const quintaro::StationDnaQuery&, const base::AbortSignal&,
                           const quintaro::StationToolStatus&) {
                return quintaro::StationDna{"DNA-1", {}, "DNA-1", {}};
            };
            s.sleep = [this](std::chrono::milliseconds, const base::AbortSignal& abort) {
                const int n = ++sleeps;
                if (onSleep) onSleep(n);
                abort.ThrowIfRaised();
            };
            if (moreSeams) moreSeams(s);
        });
    }

    // Presses the run button and waits until the run has ended and all it
    // reported was shown (or the window closed).
    void Run()
    {
        window->runButton.click();
        WaitForRunEnd();
    }

    void WaitForRunEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 20000)) << "the run never ended";
    }

    // Runs on the window's thread from the worker, and waits for it.
    void OnWindowThread(const std::function<void()>& action)
    {
        QMetaObject::invokeMethod(window.get(), action, Qt::BlockingQueuedConnection);
    }

    settingstest::ScopedKeyFolder keys;  // never the real password key
    testsupport::TempDir dir;
    std::string settingsPath = (dir.path() / "Quintaro.ini").string();
    // Each box's fixed text (the service's or the error's own, word for
    // word), beeps between them; and each box's main text, in the order shown.
    std::vector<std::string> log;
    std::vector<std::string> headlines;
    std::vector<std::string> errorDetails;  // what each error box kept behind its button
    std::shared_ptr<enginetest::ScriptedService> service = std::make_shared<enginetest::ScriptedService>();
    std::atomic<int> sleeps{0};
    std::function<void(int)> onSleep;
    std::function<void()> onMessage;
    // Replaces more seams, after the ones above.
    std::function<void(Seams&)> moreSeams;
    std::unique_ptr<quintaro::MainWindow> window;
};
