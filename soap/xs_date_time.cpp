/*
 * Turns a local date-time into XML Schema dateTime text and back. ParseXsDateTime walks the text
 * once with a Cursor, whose reads move on only when they match, checks the field ranges and then
 * builds the time. Both directions leave zone rules to base: UtcOffsetAt when writing, ToLocal
 * when the text names a zone. Text without a zone is taken as local already.
 */
#include "soap/xs_date_time.h"

#include "base/ascii_text.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "soap/errors.h"
#include "base/local_time.h"

namespace soap {
namespace {

class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    // Reads exactly n digits; on failure neither the position nor out changes, so the caller can
    // try something else.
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

} // namespace

std::string FormatXsDateTime(LocalDateTime local)
{
    using namespace std::chrono;
    // floor, not a cast, so that a time before 1970 still falls in the day it belongs to and the
    // time of day stays non-negative.
    const auto days = floor<std::chrono::days>(local);
    const year_month_day date{days};
    const hh_mm_ss time{local - days};
    const seconds zone = base::UtcOffsetAt(local);
    // Rounds to the nearest minute, as duration_cast cuts toward zero: -10800 s becomes -10830 s,
    // then -180 min, written "-03:00".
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
        const long a = std::abs(offset.count());
        std::snprintf(buf + n, size, "%s%02ld:%02ld", offset < minutes{0} ? "-" : "+", a / 60, a % 60);
    }
    return buf;
}

LocalDateTime ParseXsDateTime(std::string_view text)
{
    using namespace std::chrono;
    const auto fail = [&] { throw XsDateTimeError("Invalid date string: " + std::string(text)); };
    // XML Schema collapses the white space around a dateTime.
    Cursor c(::text::Trim(text, ::text::IsXmlSpace));
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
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
        // Milliseconds are kept and later digits only checked: ".1234" adds 100, 20 and 3, then 4
        // * 0, giving 123 ms.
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

    // Hour 24 needs no case of its own: adding 24 hours to the date lands on the next day's 00:00.
    const auto wallClock = local_days{date} + hours{h} + minutes{mi} + seconds{s};
    if (!zone) return wallClock + fraction;
    // Subtracting the offset gives UTC: 12:00 with -03:00 is 15:00 UTC, which ToLocal then turns
    // into local time.
    return base::ToLocal(base::UtcTime{wallClock.time_since_epoch() - *zone} + fraction);
}

} // namespace soap
