#pragma once
// Timer and Timing: when a run started and ended, on the real-time clock.
//
// Instants are whole seconds since the Unix epoch plus nanoseconds, the way
// the system clock reports them; the clock is not monotonic, so a clock
// adjustment during a run shows in its timing. A Timing may also carry the
// seconds a quantum processing unit was in use.

#include <compare>
#include <cstdint>
#include <optional>

namespace vexa {

struct Instant {
    std::int64_t seconds = 0;       // since the Unix epoch
    std::uint32_t nanoseconds = 0;  // below 10^9

    // The current time of the system's real-time clock.
    static Instant now();

    // Seconds first, then nanoseconds.
    auto operator<=>(const Instant&) const = default;
};

struct Duration {
    std::uint64_t seconds = 0;
    std::uint32_t nanoseconds = 0;  // below 10^9

    // Whole seconds plus nanoseconds / 1e9, in double.
    double as_seconds() const noexcept;

    bool operator==(const Duration&) const = default;
};

struct Timing {
    Instant start;
    Instant end;
    std::optional<double> qpu;  // seconds; absent when none was recorded

    // end - start. Throws VexaModelError(Internal) "second time provided was
    // later than self" when end lies before start.
    Duration total() const;

    // qpu compares as a number, so a NaN qpu time is unequal to itself.
    bool operator==(const Timing&) const = default;
};

class Timer {
public:
    static Timer start() noexcept { return Timer(Instant::now()); }
    explicit Timer(Instant start) noexcept : start_(start) {}

    Instant started() const noexcept { return start_; }
    // A timing from the start to now, without QPU time; the timer itself
    // stays as it is, so stopping again gives a later end.
    Timing stop() const { return Timing{start_, Instant::now(), std::nullopt}; }

private:
    Instant start_;
};

}  // namespace vexa
