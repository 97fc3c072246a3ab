// quintaro --autorizador-local: the window's runs go to a stand-in started
// in the program, with the trial pharmacy's fields in the form (never saved
// over the user's settings) and a station tool that may be missing.
#pragma once

#include "standin/trial_stand_in.h"
#include "window/main_window.h"

namespace quintaro {

// local must outlive the window.
void UseLocalAuthorizer(MainWindow::Seams& seams, const standin::TrialStandIn& local);

} // namespace quintaro
