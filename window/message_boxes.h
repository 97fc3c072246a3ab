// The two modal boxes of the program, centred on the screen, with the
// application's title as caption and one OK button.
#pragma once

#include <functional>
#include <string>

namespace quintaro {

// What a box shows besides its fixed text.
struct BoxExtras {
    // The system's own message, word for word, right under the text (which
    // then says in Portuguese what happened); empty when the text is it.
    std::string fixedText;
    std::string informative;  // under the fixed text, always shown
    std::string details;      // behind the box's details button
    // A button beside OK, with this caption, that runs action once the box
    // has closed; none when the caption is empty.
    std::string actionCaption{};
    std::function<void()> action{};
    // With it, a "Copiar relatório" button puts it on the clipboard and
    // leaves the box open.
    std::string supportReport{};
};

// A plain message, no icon.
void ShowMessage(const std::string& text, const BoxExtras& extras = {});
// The application's error box: the error icon and the given text.
void ShowErrorBox(const std::string& text, const BoxExtras& extras = {});

} // namespace quintaro
