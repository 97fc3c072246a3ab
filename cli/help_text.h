// What --help and --version print.
#pragma once

#include <string>
#include <string_view>

namespace quintaro::cli {

// The program's help, or a command's when one is named.
std::string HelpText(std::string_view command);
// "quintaro-cli 1.0.0".
std::string VersionText();

} // namespace quintaro::cli
