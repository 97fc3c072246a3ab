#include "app/application.h"

#include <clocale>

#include <QApplication>

#include "app/core/core_dumps.h"
#include "app/main_window.h"
#include "service/contract.h"

namespace quintaro {

int RunApplication(int argc, char** argv)
{
    // Before any password is read from the settings file or typed.
    ForbidCoreDumps();
    wsfarmaciapopular::RegisterTypes();
    QApplication app(argc, argv);
    // After QApplication, which sets the locale its own way: the date
    // separator and the station tool's character set come from the user's.
    std::setlocale(LC_ALL, "");

    MainWindow window; // the saved fields are loaded here
    window.show();
    app.exec();
    return 0;
}

} // namespace quintaro
