// Where the program lives: its folder holds the station tool and a portable
// copy's settings file (see settings_location.h), and its file name is the
// application's title.
#pragma once

#include <string>

namespace quintaro {

// The folder of the running program's file, with a trailing '/'.
std::string ProgramFolder();
// The program file's name without its extension.
std::string ApplicationTitle();

} // namespace quintaro
