#include "app/core/date_text.h"

#include <langinfo.h>

#include <cstdio>
#include <string_view>

namespace quintaro {
namespace {

// The separator of the locale's short date format: the first character of
// D_FMT that is neither a conversion ("%d") nor a letter.
char LocaleDateSeparator()
{
    const std::string_view format = nl_langinfo(D_FMT);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '%') {
            ++i;
            continue;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && c != ' ') return c;
    }
    return '/';
}

} // namespace

std::string FormatDateDDMMYYYY(wsfarmaciapopular::TDateTime date)
{
    const wsfarmaciapopular::DateTimeParts p = wsfarmaciapopular::DecodeDateTime(date);
    const char sep = LocaleDateSeparator();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d%c%02d%c%04d", p.day, sep, p.month, sep, p.year);
    return buf;
}

} // namespace quintaro
