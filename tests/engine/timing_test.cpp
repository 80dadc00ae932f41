/*
 * Tests Timing::total, which subtracts start from end as (seconds, nanoseconds). The tests cover
 * the nanosecond borrow, the full signed range, and the refusal when end comes before start.
 * Equality compares qpu as a number, and Timer::stop reads the clock without changing the timer's
 * start.
 */
#include <gtest/gtest.h>

#include "engine/core/timing.hpp"
#include "solution_fixtures.hpp"

namespace vexa {
namespace {

TEST(Timing, TotalIsEndMinusStart) {
    const Timing same{{5, 7}, {5, 7}, std::nullopt};
    EXPECT_EQ(same.total(), (Duration{0, 0}));
    // 7.1 s - 5.9 s borrows one second: (7 - 5 - 1) s and (1e9 + 1e8 - 9e8) ns give 1 s and
    // 200,000,000 ns.
    const Timing borrow{{5, 900'000'000}, {7, 100'000'000}, std::nullopt};
    EXPECT_EQ(borrow.total(), (Duration{1, 200'000'000}));
    EXPECT_DOUBLE_EQ(borrow.total().as_seconds(), 1.2);
    // The span from INT64_MIN to INT64_MAX seconds is 2^64 - 1, which fits the unsigned seconds of
    // Duration exactly as UINT64_MAX.
    const Timing wide{{INT64_MIN, 0}, {INT64_MAX, 999'999'999}, std::nullopt};
    EXPECT_EQ(wide.total(), (Duration{UINT64_MAX, 999'999'999}));
    const Timing backwards{{5, 1}, {5, 0}, std::nullopt};
    EXPECT_EQ(soltest::failure([&] { backwards.total(); }, ErrorKind::Internal),
              "internal VexaModel error: 'second time provided was later than self'");
}

TEST(Timing, EqualityComparesQpuAsNumber) {
    const Timing a{{1, 0}, {2, 0}, std::nullopt};
    Timing b = a;
    b.qpu = 0.0;
    EXPECT_NE(a, b);
    // A NaN qpu makes a Timing unequal to itself.
    b.qpu = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(b, b);
}

TEST(Timing, TimerStopsWithoutChanging) {
    const Timer timer = Timer::start();
    const Timing first = timer.stop();
    const Timing second = timer.stop();
    EXPECT_EQ(first.start, second.start);
    EXPECT_LE(first.end, second.end);
    EXPECT_LE(first.start, first.end);
    EXPECT_FALSE(first.qpu);
    // A start above 1.6e9 seconds means it is counted from the Unix epoch.
    EXPECT_GT(first.start.seconds, 1'600'000'000);  // the real-time clock, not a monotonic one
}

}  // namespace
}  // namespace vexa
