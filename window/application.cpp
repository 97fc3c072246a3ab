#include "window/application.h"

#include <clocale>
#include <iostream>

#include <QApplication>

#include "window/command_line.h"
#include "core/secrets/core_dumps.h"
#include "window/main_window.h"
#include "window/qt_translation.h"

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

} // namespace

int RunApplication(int argc, char** argv)
{
    // Before the application object, so that they need no display.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    if (const auto status = AnswerCommandLine(arguments, kHelp, std::cout, std::cerr)) return *status;

    // Before any password is read from the settings file or typed.
    ForbidCoreDumps();
    QApplication app(argc, argv);
    QTranslator qtTexts;
    InstallQtPortuguese(qtTexts);
    // Matches the window to its menu entry and icon (Wayland's app id).
    QGuiApplication::setDesktopFileName(QUINTARO_APP_ID);
    // After QApplication, which sets the locale its own way: the date
    // separator and the station tool's character set come from the user's.
    std::setlocale(LC_ALL, "");

    MainWindow window; // the saved fields are loaded here
    window.show();
    app.exec();
    return 0;
}

} // namespace quintaro
