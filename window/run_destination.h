// Where the window's runs go, as its command line says: the service, another
// address with its CA (--endpoint, --ca-file), or the stand-in started in the
// program (--autorizador-local), with the trial pharmacy's fields in the form
// (never saved over the user's) and a station tool that may be missing.
#pragma once

#include <string>

#include "standin/trial_stand_in.h"
#include "window/command_line.h"
#include "window/main_window.h"

namespace quintaro {

// local: the stand-in --autorizador-local started, which must outlive the
// window; null without it.
void PointRuns(MainWindow::Seams& seams, const WindowStart& start, const standin::TrialStandIn* local);

// What the status bar says of it before the first run; empty for the service.
std::string DestinationText(const WindowStart& start, const standin::TrialStandIn* local);

} // namespace quintaro
