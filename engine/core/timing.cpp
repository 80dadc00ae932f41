#include "engine/core/timing.hpp"

#include <ctime>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

Instant Instant::now() {
    timespec now{};
    check(clock_gettime(CLOCK_REALTIME, &now) == 0, "the real-time clock cannot be read");
    return Instant{static_cast<std::int64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec)};
}

double Duration::as_seconds() const noexcept {
    return static_cast<double>(seconds) + static_cast<double>(nanoseconds) / 1e9;
}

Duration Timing::total() const {
    if (end < start) throw VexaModelError(ErrorKind::Internal, "second time provided was later than self");
    // end >= start, so the difference of the seconds is at least 0 (or 1 less
    // when a nanosecond borrow follows); unsigned arithmetic cannot overflow.
    std::uint64_t seconds = static_cast<std::uint64_t>(end.seconds) - static_cast<std::uint64_t>(start.seconds);
    std::uint32_t nanoseconds = 0;
    if (end.nanoseconds >= start.nanoseconds) {
        nanoseconds = end.nanoseconds - start.nanoseconds;
    } else {
        seconds -= 1;
        nanoseconds = 1'000'000'000u + end.nanoseconds - start.nanoseconds;
    }
    return Duration{seconds, nanoseconds};
}

}  // namespace vexa
