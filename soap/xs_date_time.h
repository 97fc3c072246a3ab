// Date-times as messages carry them: the XML Schema dateTime form.
#pragma once

#include <string>
#include <string_view>

#include "soap/record_table.h"

namespace soap {

// "yyyy-mm-ddThh:nn:ss.zzz" followed by the local zone's offset in force at
// that time ("Z" when none).
std::string FormatXsDateTime(LocalDateTime local);

// The XML Schema dateTime form; a zone given in the text is turned into
// local time. Throws XsDateTimeError "Invalid date string: <text>".
LocalDateTime ParseXsDateTime(std::string_view text);

} // namespace soap
