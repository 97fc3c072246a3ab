// The two modal boxes of the program, centred on the screen, with the
// application's title as caption and one OK button.
#pragma once

#include <string>

namespace quintaro {

// A plain message, no icon.
void ShowMessage(const std::string& text);
// The application's error box: the error icon and the given text; the
// details, when given, behind the box's "Show Details..." button.
void ShowErrorBox(const std::string& text, const std::string& details = {});

} // namespace quintaro
