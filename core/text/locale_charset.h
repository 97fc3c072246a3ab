// Text that outside programs print arrives in the locale's character set;
// the program keeps its text in UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quintaro {

// Converts bytes in the character set of the current locale
// (nl_langinfo(CODESET)) to UTF-8. A byte that does not convert becomes
// U+FFFD, as does an incomplete sequence at the very end; the rest is kept.
std::string LocaleBytesToUtf8(std::string_view bytes);

// The same from a character set named as iconv names it ("CP1252").
std::string BytesToUtf8(std::string_view bytes, const char* charset);

} // namespace quintaro
