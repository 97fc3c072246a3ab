// The dateTime text of SOAP replies. Any text either becomes a valid local
// date and time or ends in EXSDateTimeException; what was read writes out and
// reads back to the same date and time. The zone is fixed at UTC-3 without
// daylight saving, so a local time written with its offset maps back to itself.
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "service/soap/date_time.h"
#include "service/soap/errors.h"
#include "service/soap/xs_date_time.h"

namespace {

bool ValidDate(int y, int m, int d)
{
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m >= 1 && m <= 12 && d >= 1 && d <= kDays[m - 1] && (m != 2 || d <= 28 || leap);
}

bool ValidParts(const soap::DateTimeParts& p)
{
    return ValidDate(p.year, p.month, p.day) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 && p.minute <= 59 &&
           p.second >= 0 && p.second <= 59 && p.millisecond >= 0 && p.millisecond <= 999;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "<-03>3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    soap::TXSDateTime value;
    try {
        value.XSToNative(text);
    } catch (const soap::EXSDateTimeException&) {
        return 0;
    }
    const soap::DateTimeParts& read = value.Local();
    if (!ValidParts(read)) std::abort();

    // A zone may carry the first and last days of the calendar past its ends,
    // where the four-digit year form cannot follow.
    if (read.year < 1 || read.year > 9999) return 0;
    soap::TXSDateTime again;
    again.XSToNative(value.NativeToXS()); // a throw here escapes: a finding
    if (!(again.Local() == read)) std::abort();
    return 0;
}
