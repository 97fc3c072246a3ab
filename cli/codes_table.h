// The stand-in's refusal codes as a Markdown table (--codigos), made from
// the rules themselves; the README and the guide carry the same text.
#pragma once

#include <string>

namespace quintaro::cli {

std::string CodesTable();

} // namespace quintaro::cli
