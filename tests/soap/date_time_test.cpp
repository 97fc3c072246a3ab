/*
 * Checks the two forms a date takes: a floating-point count of days whose fraction is the time of
 * day, and the XML text written from it and read back into it. The text depends on the process's
 * time zone, so those tests set one through ScopedTimeZone before converting. Calendar parts serve
 * as the readable form on both sides of the comparisons.
 */
#include <gtest/gtest.h>

#include "service/soap/date_time.h"
#include "service/soap/errors.h"
#include "service/soap/xs_date_time.h"
#include "tests/support/scoped_env.h"

namespace {

using soap::DateTimeParts;

TEST(DateTimeValue, DaysCountFrom30December1899)
{
    // The count starts at 0 on 30 December 1899, so the 31st is 1 and 1 January 1900 is 2. Noon
    // adds half a day, which gives 45418.5 below.
    EXPECT_EQ(soap::DaysFromCivil(1899, 12, 30), 0);
    EXPECT_EQ(soap::DaysFromCivil(1900, 1, 1), 2);
    EXPECT_EQ(soap::DaysFromCivil(2024, 5, 6), 45418);
    EXPECT_DOUBLE_EQ(soap::EncodeDateTime({2024, 5, 6, 12, 0, 0, 0}), 45418.5);
}

TEST(DateTimeValue, RoundTripsToTheMillisecond)
{
    // A millisecond is 1/86,400,000 of a day and mostly has no exact binary fraction, so decoding
    // has to round; cutting off could lose one. The value at 23:59:59.999 would also show a
    // rounding that spills into the next day.
    const DateTimeParts cases[] = {
        {2024, 5, 6, 0, 0, 0, 0}, {2024, 5, 6, 14, 30, 5, 250}, {2000, 2, 29, 23, 59, 59, 999},
        {1899, 12, 30, 0, 0, 0, 1}, {2099, 12, 31, 12, 0, 0, 500},
    };
    for (const DateTimeParts& p : cases)
        EXPECT_EQ(soap::DecodeDateTime(soap::EncodeDateTime(p)), p) << p.year << "-" << p.month << "-" << p.day;
}

TEST(DateTimeValue, TodayIsMidnight)
{
    const soap::TDateTime today = soap::Today();
    EXPECT_EQ(today, static_cast<double>(static_cast<long long>(today)));
    EXPECT_GE(soap::Now(), today);
    EXPECT_LT(soap::Now(), today + 1);
}

struct XsCase {
    const char* tz;
    DateTimeParts local;
    const char* text;
};

TEST(XSDateTimeText, WritesLocalTimeWithTheZoneInForce)
{
    // The two Berlin rows show that the offset is the one in force on the date written, +02:00 in
    // July and +01:00 in January, whatever day the test runs. Kolkata and St. John's cover offsets
    // with half hours on both sides of UTC.
    const XsCase cases[] = {
        {"America/Sao_Paulo", {2024, 5, 6, 0, 0, 0, 0}, "2024-05-06T00:00:00.000-03:00"},
        {"America/Sao_Paulo", {2024, 5, 6, 14, 30, 5, 250}, "2024-05-06T14:30:05.250-03:00"},
        {"UTC", {2024, 5, 6, 0, 0, 0, 0}, "2024-05-06T00:00:00.000Z"},
        {"Asia/Kolkata", {2024, 1, 15, 9, 5, 0, 7}, "2024-01-15T09:05:00.007+05:30"},
        {"Europe/Berlin", {2024, 7, 1, 0, 0, 0, 0}, "2024-07-01T00:00:00.000+02:00"},
        {"Europe/Berlin", {2024, 1, 1, 0, 0, 0, 0}, "2024-01-01T00:00:00.000+01:00"},
        {"America/St_Johns", {2024, 1, 1, 0, 0, 0, 0}, "2024-01-01T00:00:00.000-03:30"},
    };
    for (const XsCase& c : cases) {
        testsupport::ScopedTimeZone zone(c.tz);
        EXPECT_EQ(soap::TXSDateTime(soap::EncodeDateTime(c.local)).NativeToXS(), c.text) << c.tz;
    }
}

TEST(XSDateTimeText, ReadsZonedTextIntoLocalTime)
{
    testsupport::ScopedTimeZone zone("America/Sao_Paulo");
    // Text with an offset is converted to local time: 10:00:00.5+02:00 is 08:00:00.5 in UTC and so
    // 05:00:00.5 at -03:00. Text without an offset is taken as local already, and 24:00:00 becomes
    // midnight of the next day.
    struct {
        const char* text;
        DateTimeParts local;
    } cases[] = {
        {"2024-05-06T00:00:00.000-03:00", {2024, 5, 6, 0, 0, 0, 0}},
        {"2024-05-06T03:00:00Z", {2024, 5, 6, 0, 0, 0, 0}},
        {"2024-05-06T10:00:00.5+02:00", {2024, 5, 6, 5, 0, 0, 500}},
        {"2024-05-06T14:30:05.250", {2024, 5, 6, 14, 30, 5, 250}},
        {"2024-05-06T24:00:00", {2024, 5, 7, 0, 0, 0, 0}},
        {"\n  2024-05-06T14:30:05.250 ", {2024, 5, 6, 14, 30, 5, 250}},
    };
    for (const auto& c : cases) {
        soap::TXSDateTime value;
        value.XSToNative(c.text);
        EXPECT_EQ(value.Local(), c.local) << c.text;
    }
}

TEST(XSDateTimeText, RefusesMalformedText)
{
    for (const char* text : {"", "2024-05-06", "2024-13-01T00:00:00", "2024-02-30T00:00:00", "2024-05-06T25:00:00",
                             "2024-05-06 00:00:00", "2024-05-06T00:00:00+0300", "2024-05-06T00:00:00Zjunk",
                             "abcd-05-06T00:00:00", "2024-05-06T00:00:00."}) {
        soap::TXSDateTime value;
        try {
            value.XSToNative(text);
            // Records the failure without leaving the loop, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const soap::EXSDateTimeException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid date string: ") + text);
        }
    }
}

} // namespace
