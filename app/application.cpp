#include "app/application.h"

#include <clocale>
#include <iostream>

#include <QApplication>

#include "app/core/command_line.h"
#include "app/core/core_dumps.h"
#include "app/frm_quintaro.h"
#include "service/contract.h"

namespace quintaro {
namespace {

constexpr ProgramHelp kHelp{
    "quintaro",
    "Runs one test sale against the homologation (test) service of the Farmácia\n"
    "Popular authorizer, from a window where the pharmacy's and the seller's\n"
    "details are typed: pre-authorization, authorization confirmation, receipt\n"
    "confirmation and reversal. It shows which step the service refused and the\n"
    "service's reason, or that all four steps passed.",
};

} // namespace

int RunApplication(int argc, char** argv)
{
    // Before the application object, so that they need no display.
    const std::span<const char* const> arguments(argv + (argc > 0 ? 1 : 0), argc > 0 ? argc - 1 : 0);
    if (const auto status = AnswerCommandLine(arguments, kHelp, std::cout, std::cerr)) return *status;

    // Before any password is read from the settings file or typed.
    ForbidCoreDumps();
    wsfarmaciapopular::RegisterTypes();
    QApplication app(argc, argv);
    // Matches the window to its menu entry and icon (Wayland's app id).
    QGuiApplication::setDesktopFileName(QUINTARO_APP_ID);
    // After QApplication, which sets the locale its own way: the date
    // separator and the station tool's character set come from the user's.
    std::setlocale(LC_ALL, "");

    TFrmQuintaro FrmQuintaro; // FormCreate runs here
    FrmQuintaro.show();
    app.exec();
    return 0;
}

} // namespace quintaro
