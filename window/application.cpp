#include "window/application.h"

#include <clocale>
#include <iostream>
#include <optional>

#include <QApplication>

#include "window/close_on_signals.h"
#include "window/command_line.h"
#include "core/secrets/core_dumps.h"
#include "window/main_window.h"
#include "window/message_boxes.h"
#include "window/qt_translation.h"
#include "window/run_destination.h"

namespace quintaro {
namespace {

constexpr ProgramHelp kHelp{
    "quintaro",
    "Faz uma venda de teste no serviço de homologação do autorizador do Farmácia\n"
    "Popular, a partir de uma janela onde se digitam os dados da farmácia e do\n"
    "vendedor: pré-autorização, confirmação da autorização, confirmação do\n"
    "recebimento e estorno. Mostra qual fase o serviço recusou e o motivo dado\n"
    "por ele, ou que as quatro fases foram aprovadas.",
};

// The stand-in of --autorizador-local could not start: an error, as
// quintaro-cli says it.
constexpr int kExitLocalAuthorizerFailed = 2;

} // namespace

int RunApplication(int argc, char** argv)
{
    // Before the application object, so that they need no display.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    const CommandLineAnswer answer = AnswerCommandLine(arguments, kHelp, std::cout, std::cerr);
    if (answer.exitStatus) return *answer.exitStatus;
    const WindowStart& start = answer.start;

    // Before any password is read from the settings file or typed.
    ForbidCoreDumps();
    // Before any thread starts; the local stand-in's folder goes when the program does.
    std::optional<CloseOnSignals> signalsTaken;
    if (start.localAuthorizer) signalsTaken.emplace();
    QApplication app(argc, argv);
    QTranslator qtTexts;
    InstallQtPortuguese(qtTexts);
    // Matches the window to its menu entry and icon (Wayland's app id).
    QGuiApplication::setDesktopFileName(QUINTARO_APP_ID);
    // After QApplication, which sets the locale its own way: the date
    // separator and the station tool's character set come from the user's.
    std::setlocale(LC_ALL, "");

    // Before the window shows: its first start makes certificates, which
    // takes up to a second, and the window's runs need it from the first.
    std::optional<standin::TrialStandIn> local;
    if (start.localAuthorizer) {
        try {
            local.emplace(start.scenario);
        } catch (const std::exception& e) {
            std::cerr << kHelp.name << ": " << e.what() << '\n';
            ShowErrorBox(std::string("O autorizador local não pôde ser iniciado: ") + e.what());
            return kExitLocalAuthorizerFailed;
        }
    }
    // The saved fields are loaded here, unless the trial's replace them.
    const standin::TrialStandIn* started = local ? &*local : nullptr;
    MainWindow window([&](MainWindow::Seams& seams) { PointRuns(seams, start, started); });
    window.statusBar.setText(QString::fromStdString(DestinationText(start, started)));
    std::unique_ptr<QSocketNotifier> signalled;
    if (signalsTaken)
        signalled = signalsTaken->OnSignal([&window] {
            // A modal box still open has an event loop of its own: quit ends it too.
            window.close();
            QApplication::quit();
        });
    window.show();
    app.exec();
    return 0;
}

} // namespace quintaro
