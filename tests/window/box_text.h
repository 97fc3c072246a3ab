// What a box shows as the system's own words: the fixed text under a run's
// Portuguese sentence, or the box's text when it has no such sentence.
#pragma once

#include <string>

#include "window/message_boxes.h"

namespace quintaro {

inline std::string FixedText(const std::string& text, const BoxExtras& extras)
{
    return extras.fixedText.empty() ? text : extras.fixedText;
}

} // namespace quintaro
