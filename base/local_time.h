// The local time zone, applied in this one place: records hold local
// wall-clock time, the wire carries it with its offset from UTC.
#pragma once

#include <chrono>

namespace base {

// A local wall-clock time, to the millisecond, as records hold it.
using LocalDateTime = std::chrono::local_time<std::chrono::milliseconds>;
using UtcTime = std::chrono::sys_time<std::chrono::milliseconds>;

// The local zone's offset from UTC in force at that local time; zero when
// the C library cannot tell.
std::chrono::seconds UtcOffsetAt(LocalDateTime local);

// The local wall-clock time at that instant.
LocalDateTime ToLocal(UtcTime utc);

// The local clock, to the millisecond.
LocalDateTime LocalNow();

} // namespace base
