// Wine, which runs a station tool that is a Windows program: where it is,
// whether it has the part a program needs, and the Wine prefix (the Windows
// folders and registry) of Quintaro's own that it runs in.
#pragma once

#include "core/run/windows_program.h"

#include <string>
#include <vector>

namespace quintaro {

struct WineInstallation {
    std::string launcher;   // "wine" found on PATH; empty when there is none
    std::string server;     // "wineserver" beside it; empty when there is none
    bool has64Bit = false;  // the loader for 64-bit programs (Debian's wine64) beside it
    bool has32Bit = false;  // the loader for 32-bit programs (Debian's wine32:i386)
};

// Looks for wine on PATH and for its loaders where Debian puts them
// (<prefix>/lib/wine/ for <prefix>/bin/wine).
WineInstallation FindWine();

bool CanRun(const WineInstallation& wine, ProgramKind kind);

// $XDG_DATA_HOME/quintaro/wine (~/.local/share/quintaro/wine); empty when the
// home folder is not known.
std::string WinePrefixFolder();

// Made and written out by Wine: the registry is there (Wine's server writes
// it as it ends, also for a start cut short) and so is the mark Wine sets
// once it has set the prefix up.
bool IsWinePrefixReady(const std::string& prefix);

// The program's environment for Wine: this prefix, Wine's own debug output
// off, no offer to install Mono or Gecko, no display (the tool is a console
// program, and a first start would otherwise show a progress window).
std::vector<std::string> WineEnvironment(const std::string& prefix);

} // namespace quintaro
