/*
 * Converts between calendar fields and the day-count double, and reads the local clock into either
 * form. Both directions pass through a day number relative to 1970, shifted by kUnixEpochDays to
 * the 1899 epoch. The clock functions take one set of local parts, blank the date or the time as
 * needed, and encode the rest. Nothing is cached between calls.
 */
#include "service/soap/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace soap {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// 1 January 1970 counted from 30 December 1899.
constexpr std::int64_t kUnixEpochDays = 25'569;

// Days since 1970-01-01 (H. Hinnant's civil-date algorithms).
std::int64_t UnixDaysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // January and February count as the end of the previous year, so a leap day is the last day of
    // its year.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives -400 / 400 = era -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March: 1 March gives 0 and 29 February gives 337 + 28 = 365.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01, era 4 and doe 135080 give 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromUnixDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // The corrections remove the leap days from doe, so that dividing by 365 does not run into the
    // next year early.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Undoes the March-based year: January and February belong to the following civil year.
    year = static_cast<int>(y + (month <= 2));
}

DateTimeParts LocalPartsNow()
{
    const auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds both come from this one reading, so they cannot straddle a tick.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
            static_cast<int>(ms % 1000)};
}

} // namespace

std::int64_t DaysFromCivil(int year, int month, int day)
{
    return UnixDaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochDays;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day)
{
    CivilFromUnixDays(days - kUnixEpochDays, year, month, day);
}

// The parts are not range-checked. 29 December 1899 06:00 is day -1 plus a quarter and encodes as
// -1.25.
TDateTime EncodeDateTime(const DateTimeParts& p)
{
    const auto days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day));
    const double time =
        static_cast<double>(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond) /
        static_cast<double>(kMsPerDay);
    // Before the epoch the fraction still counts forward from midnight.
    return days >= 0 ? days + time : days - time;
}

DateTimeParts DecodeDateTime(TDateTime value)
{
    // Truncation, not floor, matches the encoding: -1.25 splits into day -1 and 0.25, which is
    // 06:00.
    double whole = std::trunc(value);
    auto ms = static_cast<std::int64_t>(std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay)));
    if (ms >= kMsPerDay) { // rounding reached the next midnight
        ms -= kMsPerDay;
        whole += value < 0 ? -1 : 1;
    }
    DateTimeParts p;
    CivilFromDays(static_cast<std::int64_t>(whole), p.year, p.month, p.day);
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

TDateTime Now() { return EncodeDateTime(LocalPartsNow()); }

TDateTime Today()
{
    DateTimeParts p = LocalPartsNow();
    p.hour = p.minute = p.second = p.millisecond = 0;
    return EncodeDateTime(p);
}

TDateTime TimeOfDayNow()
{
    DateTimeParts p = LocalPartsNow();
    // 30 December 1899 is day 0, so only the fraction remains: 06:00 gives 0.25.
    p.year = 1899;
    p.month = 12;
    p.day = 30;
    return EncodeDateTime(p);
}

long LocalUtcOffsetSeconds(const DateTimeParts& local)
{
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // A negative value lets mktime work out whether daylight saving time applies at that local
    // time.
    tm.tm_isdst = -1;
    if (mktime(&tm) == static_cast<std::time_t>(-1) && tm.tm_year != 69)
        return 0;
    // Filled in by mktime; positive east of UTC, so a zone three hours behind gives -10800.
    return tm.tm_gmtoff;
}

} // namespace soap
