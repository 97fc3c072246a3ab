// The program's entry: registrations, the application object, the window
// and its message loop.
#pragma once

namespace quintaro {

int RunApplication(int argc, char** argv);

} // namespace quintaro
