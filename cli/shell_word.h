// A text as one word a POSIX shell reads back unchanged, for a command
// line shown to be copied.
#pragma once

#include <string>
#include <string_view>

namespace quintaro::cli {

// As it stands when it holds only characters no shell treats specially;
// else in single quotes, each quote inside as '\''.
std::string ShellWord(std::string_view text);

} // namespace quintaro::cli
