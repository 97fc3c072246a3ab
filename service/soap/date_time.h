// Date-time values as the program holds them: days since 30 December 1899 as
// a double, the time of day as the fraction, in local time.
#pragma once

#include <cstdint>

namespace soap {

using TDateTime = double;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// Whole days from 30 December 1899 to the given civil date (negative before).
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);

TDateTime EncodeDateTime(const DateTimeParts& parts);
// Rounds to the millisecond, as the clock's own values are.
DateTimeParts DecodeDateTime(TDateTime value);

// The local clock.
TDateTime Now();
TDateTime Today(); // today at midnight
// Local time of day only (the fraction), from the local clock.
TDateTime TimeOfDayNow();

// Offset of local time from UTC, in seconds, in force at the given local time.
long LocalUtcOffsetSeconds(const DateTimeParts& local);

} // namespace soap
