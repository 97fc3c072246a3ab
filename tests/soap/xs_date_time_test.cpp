// The wire form of date-times: local wall-clock time written with the offset
// of the local zone in force then, and read back into local time.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "soap/errors.h"
#include "base/local_time.h"
#include "soap/xs_date_time.h"
#include "tests/support/scoped_env.h"

namespace {

using namespace std::chrono;
using soap::LocalDateTime;

constexpr LocalDateTime At(year_month_day date, hours h = hours{0}, minutes m = minutes{0}, seconds s = seconds{0},
                           milliseconds ms = milliseconds{0})
{
    return local_days{date} + h + m + s + ms;
}

struct Case {
    const char* zone;
    LocalDateTime local;
    const char* text;
};

TEST(XsDateTime, WritesLocalTimeWithTheOffsetInForce)
{
    const Case cases[] = {
        {"America/Sao_Paulo", At(2024y / May / 6), "2024-05-06T00:00:00.000-03:00"},
        {"America/Sao_Paulo", At(2024y / May / 6, 14h, 30min, 5s, 250ms), "2024-05-06T14:30:05.250-03:00"},
        {"UTC", At(2024y / May / 6), "2024-05-06T00:00:00.000Z"},
        {"UTC", At(2024y / February / 29, 23h, 59min, 59s, 999ms), "2024-02-29T23:59:59.999Z"},
        {"UTC", At(9999y / December / 31, 23h, 59min, 59s, 999ms), "9999-12-31T23:59:59.999Z"},
        {"Asia/Kolkata", At(2024y / January / 15, 9h, 5min, 0s, 7ms), "2024-01-15T09:05:00.007+05:30"},
        {"America/St_Johns", At(2024y / January / 1), "2024-01-01T00:00:00.000-03:30"},
        // The day Berlin moves its clocks forward at 02:00: either side of it.
        {"Europe/Berlin", At(2024y / March / 31, 1h, 59min, 59s), "2024-03-31T01:59:59.000+01:00"},
        {"Europe/Berlin", At(2024y / March / 31, 3h), "2024-03-31T03:00:00.000+02:00"},
        // ... and back at 03:00, 02:30 shown twice: the first of them.
        {"Europe/Berlin", At(2024y / October / 27, 2h, 30min), "2024-10-27T02:30:00.000+02:00"},
        // Brasília kept summer time until 2019.
        {"America/Sao_Paulo", At(2018y / December / 1, 12h), "2018-12-01T12:00:00.000-02:00"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(soap::FormatXsDateTime(c.local), c.text) << c.zone;
    }
}

TEST(XsDateTime, ReadsTextIntoLocalTime)
{
    const Case cases[] = {
        {"America/Sao_Paulo", At(2024y / May / 6), "2024-05-06T00:00:00.000-03:00"},
        {"America/Sao_Paulo", At(2024y / May / 6), "2024-05-06T03:00:00Z"},
        {"America/Sao_Paulo", At(2024y / May / 6, 5h, 0min, 0s, 500ms), "2024-05-06T10:00:00.5+02:00"},
        {"America/Sao_Paulo", At(2024y / May / 6, 14h, 30min, 5s, 250ms), "2024-05-06T14:30:05.250"},
        {"America/Sao_Paulo", At(2024y / May / 6, 14h, 30min, 5s, 250ms), "\n  2024-05-06T14:30:05.250 "},
        // 24:00 ends the day: midnight of the next, across a month and a leap day.
        {"UTC", At(2024y / May / 7), "2024-05-06T24:00:00"},
        {"UTC", At(2024y / March / 1), "2024-02-29T24:00:00"},
        {"UTC", At(2024y / February / 29), "2024-02-28T24:00:00"},
        {"UTC", At(9999y / December / 31, 23h, 59min, 59s, 999ms), "9999-12-31T23:59:59.9999"},
        // With a zone, past 2262, where the system clock's nanoseconds end.
        {"UTC", At(9999y / December / 31, 23h, 59min, 59s), "9999-12-31T23:59:59Z"},
        {"America/Sao_Paulo", At(3000y / January / 1, 9h), "3000-01-01T12:00:00Z"},
        // A negative offset that crosses midnight backwards into the day before.
        {"UTC", At(2024y / January / 1, 3h, 29min, 59s), "2023-12-31T23:59:59.000-03:30"},
        {"Europe/Berlin", At(2024y / March / 31, 1h, 59min, 59s), "2024-03-31T00:59:59Z"},
        {"Europe/Berlin", At(2024y / March / 31, 3h), "2024-03-31T01:00:00Z"},
    };
    for (const Case& c : cases) {
        testsupport::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(soap::ParseXsDateTime(c.text), c.local) << c.zone << " " << c.text;
    }
}

TEST(XsDateTime, RefusesMalformedText)
{
    for (const char* text : {"", "2024-05-06", "2024-13-01T00:00:00", "2024-02-30T00:00:00", "2023-02-29T00:00:00",
                             "2024-05-06T25:00:00", "2024-05-06T24:00:01", "0000-01-01T00:00:00",
                             "2024-05-06 00:00:00", "2024-05-06T00:00:00+0300", "2024-05-06T00:00:00+15:00",
                             "2024-05-06T00:00:00Zjunk", "abcd-05-06T00:00:00", "2024-05-06T00:00:00."}) {
        try {
            soap::ParseXsDateTime(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const soap::XsDateTimeError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid date string: ") + text);
        }
    }
}

TEST(LocalTime, NowIsTheLocalClock)
{
    testsupport::ScopedTimeZone zone("Asia/Kolkata");
    const auto utc = floor<milliseconds>(system_clock::now());
    const LocalDateTime local = base::LocalNow();
    const auto ahead = local.time_since_epoch() - utc.time_since_epoch();
    // Kolkata is 5:30 ahead; the two clocks are read a moment apart.
    EXPECT_GE(ahead, 5h + 30min);
    EXPECT_LT(ahead, 5h + 31min);
}

} // namespace
