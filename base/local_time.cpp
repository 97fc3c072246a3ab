#include "base/local_time.h"

#include <ctime>

namespace base {

using namespace std::chrono;

seconds UtcOffsetAt(LocalDateTime local)
{
    const auto days = floor<std::chrono::days>(local);
    const year_month_day date{days};
    const hh_mm_ss time{floor<seconds>(local - days)};
    std::tm tm{};
    tm.tm_year = static_cast<int>(date.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    tm.tm_hour = static_cast<int>(time.hours().count());
    tm.tm_min = static_cast<int>(time.minutes().count());
    tm.tm_sec = static_cast<int>(time.seconds().count());
    tm.tm_isdst = -1;
    // -1 is also 23:59:59 on 31 December 1969 UTC, a valid answer there.
    if (mktime(&tm) == static_cast<std::time_t>(-1) && tm.tm_year != 69) return seconds{0};
    return seconds{tm.tm_gmtoff};
}

LocalDateTime ToLocal(UtcTime utc)
{
    // Not system_clock::to_time_t: it goes through nanoseconds, which end in 2262.
    const std::time_t whole = static_cast<std::time_t>(floor<seconds>(utc).time_since_epoch().count());
    std::tm tm{};
    localtime_r(&whole, &tm);
    return local_days{year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday} + hours{tm.tm_hour} +
           minutes{tm.tm_min} + seconds{tm.tm_sec} + (utc - floor<seconds>(utc));
}

LocalDateTime LocalNow() { return ToLocal(floor<milliseconds>(system_clock::now())); }

} // namespace base
