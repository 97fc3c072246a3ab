#include "core/text/date_text.h"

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

std::string FormatDateDDMMYYYY(std::chrono::local_days date)
{
    const std::chrono::year_month_day ymd{date};
    const char sep = LocaleDateSeparator();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02u%c%02u%c%04d", static_cast<unsigned>(ymd.day()), sep,
                  static_cast<unsigned>(ymd.month()), sep, static_cast<int>(ymd.year()));
    return buf;
}

} // namespace quintaro
