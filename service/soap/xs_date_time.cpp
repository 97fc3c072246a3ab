/*
 * Converts between local date-times and XML Schema dateTime text, once for LocalDateTime values
 * through std::chrono and once for the broken-down parts a TXSDateTime holds. Both writers print
 * milliseconds and the local UTC offset in whole minutes, with Z for zero. Both parsers read left
 * to right through a Cursor, check ranges, then take text without a zone as local time and convert
 * text with a zone to UTC and on to local time. Malformed text ends in EXSDateTimeException.
 */
#include "service/soap/xs_date_time.h"

#include "base/ascii_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <ctime>

#include "service/soap/errors.h"
#include "service/soap/local_time.h"

namespace soap {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    // Reads exactly n digits. On failure neither the position nor out changes, so a caller may try
    // something else at the same place. The subtraction cannot wrap, because pos_ never passes the
    // end.
    bool digits(std::size_t n, int& out)
    {
        if (s_.size() - pos_ < n) return false;
        int v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = s_[pos_ + i];
            if (c < '0' || c > '9') return false;
            v = v * 10 + (c - '0');
        }
        pos_ += n;
        out = v;
        return true;
    }
    bool eat(char c)
    {
        if (pos_ < s_.size() && s_[pos_] == c) { ++pos_; return true; }
        return false;
    }
    bool atEnd() const { return pos_ == s_.size(); }
    char peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
};

bool ValidDate(int y, int m, int d)
{
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Century years are leap only when divisible by 400: 2000 has a 29 February, 1900 does not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

} // namespace

std::string FormatXsDateTime(LocalDateTime local)
{
    using namespace std::chrono;
    // floor rounds towards the past, so a moment before 1970 still leaves a time of day that is
    // not negative.
    const auto days = floor<std::chrono::days>(local);
    const year_month_day date{days};
    const hh_mm_ss time{local - days};
    const seconds zone = UtcOffsetAt(local);
    // duration_cast cuts towards zero, so half a minute is first added away from zero to round to
    // the nearest minute. An offset of 1172 seconds becomes 1202 and gives 20 minutes, where plain
    // cutting would give 19.
    const auto offset = duration_cast<minutes>(zone + seconds{zone >= seconds{0} ? 30 : -30});
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    const auto size = sizeof buf - static_cast<std::size_t>(n);
    if (offset == minutes{0}) {
        std::snprintf(buf + n, size, "Z");
    } else {
        // The sign is printed apart from the digits; at minus 30 minutes the hour part is 0 and
        // could not carry it.
        const long a = std::abs(offset.count());
        std::snprintf(buf + n, size, "%s%02ld:%02ld", offset < minutes{0} ? "-" : "+", a / 60, a % 60);
    }
    return buf;
}

LocalDateTime ParseXsDateTime(std::string_view text)
{
    using namespace std::chrono;
    const auto fail = [&] { throw EXSDateTimeException("Invalid date string: " + std::string(text)); };
    // XML Schema collapses the white space around a dateTime.
    Cursor c(::text::Trim(text, ::text::IsXmlSpace));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The year is exactly four digits, so a signed or longer year fails here. The chain stops at
    // the first mismatch.
    if (!c.digits(4, y) || !c.eat('-') || !c.digits(2, mo) || !c.eat('-') || !c.digits(2, d) || !c.eat('T') ||
        !c.digits(2, h) || !c.eat(':') || !c.digits(2, mi) || !c.eat(':') || !c.digits(2, s))
        fail();
    const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (y < 1 || !date.ok() || h > 24 || mi > 59 || s > 59) fail();
    // 24:00:00 is the midnight that ends the day.
    if (h == 24 && (mi != 0 || s != 0)) fail();
    milliseconds fraction{0};
    if (c.eat('.')) {
        int digit = 0, scale = 100;
        if (!c.digits(1, digit)) fail();
        // Each digit weighs a tenth of the one before, and from the fourth on the scale is 0:
        // .1239 adds 100, 20, 3 and 0, giving 123 ms. Further digits are read but cut off, not
        // rounded.
        do {
            fraction += milliseconds{digit * scale};
            scale /= 10;
        } while (c.digits(1, digit));
    }
    std::optional<minutes> zone;
    if (c.eat('Z')) {
        zone = minutes{0};
    } else if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.eat(c.peek());
        int zh = 0, zm = 0;
        if (!c.digits(2, zh) || !c.eat(':') || !c.digits(2, zm) || zh > 14 || zm > 59) fail();
        zone = minutes{(zh * 60 + zm) * (negative ? -1 : 1)};
    }
    if (!c.atEnd()) fail();

    // Hour 24 needs no special case, as the sum carries into the next day: 2024-12-31T24:00:00
    // becomes 2025-01-01 at 00:00.
    const auto wallClock = local_days{date} + hours{h} + minutes{mi} + seconds{s};
    if (!zone) return wallClock + fraction;
    // Text states local time plus offset, so the offset is subtracted to reach UTC: 12:00+02:00 is
    // 10:00 UTC.
    return ToLocal(UtcTime{wallClock.time_since_epoch() - *zone} + fraction);
}

std::string TXSDateTime::NativeToXS() const
{
    const long offset = LocalUtcOffsetSeconds(local_);
    // Rounds to the nearest minute on either side of zero, since the division cuts towards zero:
    // -1172 becomes -1202 and gives -20.
    const long minutes = (offset >= 0 ? offset + 30 : offset - 30) / 60;
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", local_.year, local_.month,
                          local_.day, local_.hour, local_.minute, local_.second, local_.millisecond);
    if (minutes == 0) {
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "Z");
    } else {
        const long a = minutes < 0 ? -minutes : minutes;
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%s%.2ld:%.2ld", minutes < 0 ? "-" : "+",
                      a / 60, a % 60);
    }
    return buf;
}

// The fields are collected in p, and local_ is assigned only after the last check, so a failed
// parse leaves the old value in place.
void TXSDateTime::XSToNative(std::string_view text)
{
    const auto fail = [&] { throw EXSDateTimeException("Invalid date string: " + std::string(text)); };
    // XML Schema collapses the white space around a dateTime.
    const std::string_view trimmed = ::text::Trim(text, ::text::IsXmlSpace);
    Cursor c(trimmed);
    DateTimeParts p;
    if (!c.digits(4, p.year) || !c.eat('-') || !c.digits(2, p.month) || !c.eat('-') || !c.digits(2, p.day) ||
        !c.eat('T') || !c.digits(2, p.hour) || !c.eat(':') || !c.digits(2, p.minute) || !c.eat(':') ||
        !c.digits(2, p.second))
        fail();
    if (!ValidDate(p.year, p.month, p.day) || p.hour > 24 || p.minute > 59 || p.second > 59) fail();
    if (p.hour == 24 && (p.minute != 0 || p.second != 0)) fail();
    if (c.eat('.')) {
        int digit = 0, scale = 100, ms = 0;
        if (!c.digits(1, digit)) fail();
        do {
            ms += digit * scale;
            scale /= 10;
        } while (c.digits(1, digit));
        p.millisecond = ms;
    }
    bool zoned = false;
    long offset = 0;
    if (c.eat('Z')) {
        zoned = true;
    } else if (c.peek() == '+' || c.peek() == '-') {
        const bool negative = c.peek() == '-';
        c.eat(c.peek());
        int h = 0, m = 0;
        if (!c.digits(2, h) || !c.eat(':') || !c.digits(2, m) || h > 14 || m > 59) fail();
        zoned = true;
        offset = (h * 60L + m) * 60L * (negative ? -1 : 1);
    }
    if (!c.atEnd()) fail();

    if (p.hour == 24) { // 24:00:00 is the midnight that ends the day
        // Adding one to midnight of the same date lets the date functions carry over month and
        // year ends. Minute and second are already 0 here.
        const TDateTime next = EncodeDateTime({p.year, p.month, p.day, 0, 0, 0, 0}) + 1;
        const DateTimeParts n = DecodeDateTime(next);
        p.year = n.year; p.month = n.month; p.day = n.day; p.hour = 0;
    }
    if (!zoned) {
        local_ = p;
        return;
    }
    // The sum is in seconds, with the zone offset taken off last: 12:00 at +02:00 contributes
    // 43200 - 7200 = 36000, which is 10:00 UTC.
    const std::time_t utc = static_cast<std::time_t>(
        (DaysFromCivil(p.year, p.month, p.day) - 25'569) * 86'400 + p.hour * 3600L + p.minute * 60L + p.second - offset);
    std::tm tm{};
    if (!localtime_r(&utc, &tm)) fail();
    // std::tm counts years from 1900 and months from 0. The milliseconds come from p, because
    // time_t carries whole seconds and a zone shift of whole minutes cannot alter them.
    local_ = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, p.millisecond};
}

} // namespace soap
