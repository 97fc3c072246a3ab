// A test window whose phases make their real calls over HTTPS to a server on
// 127.0.0.1: every proxy the phases ask for points at that server, trusts the
// test CA and waits only the time-outs given here. The station tool is a
// small script in a scratch program folder, which also holds the settings
// file; the password key lives in a scratch folder. Waits take no time, and
// the boxes record their text instead of showing.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "window/main_window.h"
#include "tests/window/box_text.h"
#include "authorizer/operations.h"
#include "tests/core/scripted_service.h"
#include "tests/core/settings_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_pki.h"
#include "tests/support/tls_server.h"

class LoopbackWindowTest : public testing::Test {
protected:
    static constexpr char kPath[] = "/farmaciapopular-autorizador/services/ServicoSolicitacaoWS";
    static constexpr char kStationDna[] = "DNA-ESTACAO-0001";

    LoopbackWindowTest()
    {
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
        transport.caFile = testsupport::TestPki::Get().CaFile().string();
        transport.connectTimeout = std::chrono::seconds(20);
        transport.sendTimeout = std::chrono::seconds(20);
        transport.receiveTimeout = std::chrono::seconds(20);

        // The station tool prints its DNA, and notes what it was started
        // with, so a test can see what a child process of the program sees.
        const std::filesystem::path tool = programFolder.path() / "gbasmsb.exe";
        std::ofstream(tool) << "#!/bin/sh\n"
                               "{ printf '%s\\n' \"$0\" \"$@\"; env; } >> \"$(dirname \"$0\")/tool-started-with.txt\"\n"
                               "printf '%s\\r\\n' '"
                            << kStationDna << "'\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }

    void Open()
    {
        messages.clear();
        errors.clear();
        headlines.clear();
        window = std::make_unique<quintaro::MainWindow>([this](quintaro::MainWindow::Seams& s) {
            s.settingsPath = SettingsPath();
            s.transcriptFolder = (programFolder.path() / "runs").string();
            s.programFolder = programFolder.path().string() + "/";
            s.sleep = [](std::chrono::milliseconds, const base::AbortSignal&) {};  // no real waits
            s.showMessage = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                messages.push_back(FixedText(text, extras));
                headlines.push_back(text);
                messageDetails.push_back(extras.details);
            };
            s.showError = [this](const std::string& text, const quintaro::BoxExtras& extras) {
                errors.push_back(FixedText(text, extras));
                headlines.push_back(text);
                errorInformative.push_back(extras.informative);
                errorDetails.push_back(extras.details);
            };
            s.beep = [] {};
            s.service = enginetest::Adjusted(quintaro::ServiceOperations(), [this](authorizer::ServiceOptions& options) {
                options.transport = transport;
                options.address = address.empty() ? server.Url(kPath) : address;
            });
        });
        window->show();
    }

    void TypeFields(const std::string& senhaFarmacia, const std::string& senhaVendedor)
    {
        window->cnpjEdit.SetText("12.345.678/0001-95");
        window->pharmacyLoginEdit.setText("farmacia");
        window->pharmacyPasswordEdit.setText(QString::fromStdString(senhaFarmacia));
        window->sellerCpfEdit.SetText("123.456.789-01");
        window->sellerPasswordEdit.setText(QString::fromStdString(senhaVendedor));
    }

    // Presses the run button and waits until the run has ended and what it
    // reported was shown.
    void Run()
    {
        window->runButton.click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->RunInProgress(); }, 60000)) << "the run never ended";
    }

    // The four replies of a run that passes every phase.
    void EnqueueApprovals()
    {
        for (const char* name : {"executarSolicitacao.xml", "confirmarAutorizacao.xml", "confirmarRecebimento.xml",
                                 "executarEstorno.xml"})
            server.Enqueue(testsupport::Reply::Xml(ReplyFile(name)));
    }

    static std::string ReplyFile(const std::string& name)
    {
        std::ifstream in(std::string(QUINTARO_TEST_DATA) + "/replies/" + name, std::ios::binary);
        if (!in) throw std::runtime_error("missing test reply " + name);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string SettingsPath() const { return (programFolder.path() / "Quintaro.ini").string(); }
    std::string Status() const { return window->statusBar.text().toStdString(); }

    settingstest::ScopedKeyFolder keys;  // never the real key
    testsupport::TempDir programFolder;
    testsupport::TlsServer server;
    net::TransportSettings transport;
    std::string address;  // where the proxies point instead of the server, when set
    // Each box's fixed text (the service's or the error's own, word for
    // word), and each box's main text in the order shown: the Portuguese
    // sentence naming the phase, for a box that ends a run.
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> headlines;
    std::vector<std::string> errorDetails;  // what each error box kept behind its button
    std::vector<std::string> errorInformative;  // what each error box showed under its text
    std::vector<std::string> messageDetails;    // what each message box kept behind its button
    std::unique_ptr<quintaro::MainWindow> window;
};
