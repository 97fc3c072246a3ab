// A message laid out for people to read: one element a line, indented.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace soap {

// Empty when the text is no well-formed XML; it is then shown as it came.
std::optional<std::string> IndentedXml(std::string_view xml);

} // namespace soap
