#include "app/application.h"

#include <QApplication>

#include "service/contract.h"

namespace quintaro {

int RunApplication(int argc, char** argv)
{
    wsfarmaciapopular::RegisterTypes();
    QApplication app(argc, argv);
    return 0;
}

} // namespace quintaro
