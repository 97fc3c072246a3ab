#include "base/local_time.h"

#include <algorithm>
#include <ctime>
#include <optional>

namespace base {

using namespace std::chrono;

namespace {

std::time_t SecondsOf(sys_seconds instant) { return static_cast<std::time_t>(instant.time_since_epoch().count()); }

// The zone's offset at that instant.
seconds OffsetAt(sys_seconds instant)
{
    const std::time_t whole = SecondsOf(instant);
    std::tm tm{};
    if (!localtime_r(&whole, &tm)) return seconds{0};
    return seconds{tm.tm_gmtoff};
}

} // namespace

// Not mktime: glibc's looks at the zone's file again on every call, under a
// lock the whole process shares; localtime_r does not.
seconds UtcOffsetAt(LocalDateTime local)
{
    // The wall-clock reading taken as if it were UTC: an offset fits when the
    // instant it gives reads back with that offset. The offsets near the
    // reading are those in force a day either side of it, or at it.
    const sys_seconds asUtc{floor<seconds>(local).time_since_epoch()};
    const seconds near[] = {OffsetAt(asUtc - days{1}), OffsetAt(asUtc), OffsetAt(asUtc + days{1})};
    std::optional<seconds> fitting;
    for (const seconds offset : near)
        // A reading the clocks showed twice: the earlier instant, as mktime gives.
        if (OffsetAt(asUtc - offset) == offset && (!fitting || offset > *fitting)) fitting = offset;
    if (fitting) return *fitting;
    // A reading the clocks skipped: the offset after the change, as mktime gives.
    const seconds first = OffsetAt(asUtc - near[1]);
    return std::max(first, OffsetAt(asUtc - first));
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
