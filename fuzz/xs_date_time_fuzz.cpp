// The dateTime text of SOAP replies. Any text either becomes a valid local
// date and time or ends in XsDateTimeError; what was read writes out and
// reads back to the same date and time. The zone is fixed at UTC-3 without
// daylight saving, so a local time written with its offset maps back to itself.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "soap/errors.h"
#include "soap/xs_date_time.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("TZ", "<-03>3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace std::chrono;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    soap::LocalDateTime read;
    try {
        read = soap::ParseXsDateTime(text);
    } catch (const soap::XsDateTimeError&) {
        return 0;
    }
    const auto day = floor<days>(read);
    const year_month_day date{day};
    if (!date.ok() || read - day >= days{1}) std::abort();

    // A zone may carry the first and last days of the calendar past its ends,
    // where the four-digit year form cannot follow.
    if (date.year() < year{1} || date.year() > year{9999}) return 0;
    // A throw here escapes: a finding.
    if (soap::ParseXsDateTime(soap::FormatXsDateTime(read)) != read) std::abort();
    return 0;
}
