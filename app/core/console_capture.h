// Runs a command line through the shell and captures what it prints.
#pragma once

#include <string>

namespace quintaro {

// Runs "/bin/sh -c <comando>" in workingFolder with the program's own
// environment and standard input, and returns its standard output and
// standard error, interleaved as they reached the one shared pipe, as UTF-8
// text (read in the locale's character set). Waits for the command to end,
// without a time limit. Empty when the command could not be started.
std::string GetDosOutPut(const std::string& comando, const std::string& workingFolder);

} // namespace quintaro
