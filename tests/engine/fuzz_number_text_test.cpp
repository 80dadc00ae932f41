// Random bit patterns and magnitudes through the one number printer, checked
// as the fuzz driver checks them (tests/fuzz/number_text_check.hpp): every
// finite double comes back bit for bit from a positional text with the
// digits of the shortest round-trip form.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "engine/types/number_text.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/number_text_check.hpp"

namespace vexa {
namespace {

void expect_round_trip(double value) {
    const auto problem = fuzz::number_text_problem(value);
    ASSERT_FALSE(problem) << *problem;
}

TEST(FuzzNumberText, RandomBitPatternsReadBack) {
    std::mt19937_64 random(20240611);
    for (int k = 0; k < 20000 * FUZZ_SCALE; ++k) {
        const double value = std::bit_cast<double>(random());
        expect_round_trip(value);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(FuzzNumberText, RandomMagnitudesReadBack) {
    // Bit patterns concentrate on huge and tiny exponents; these cover every
    // decimal scale evenly, integers and short decimals included.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> exponent(-330, 310);
    std::uniform_int_distribution<int> digits(0, 999999);
    for (int k = 0; k < 10000 * FUZZ_SCALE; ++k) {
        const double value = (k % 2 ? 1 : -1) * digits(random) * std::pow(10.0, exponent(random));
        expect_round_trip(value);
        expect_round_trip(std::nextafter(value, 0.0));
        expect_round_trip(static_cast<double>(static_cast<std::int64_t>(random() >> (k % 64))));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(FuzzNumberText, EdgeValuesReadBack) {
    using limits = std::numeric_limits<double>;
    // clang-format off
    for (double value : {0.0, -0.0, limits::min(), -limits::min(), limits::denorm_min(), -limits::denorm_min(),
                         limits::max(), -limits::max(), limits::epsilon(), 1e23, 9007199254740993.0, 0.1, 1e-7,
                         5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, limits::infinity(),
                         -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN()})
        // clang-format on
        expect_round_trip(value);
    EXPECT_EQ(number_text(-0.0), "-0");
    EXPECT_EQ(number_text(1e21), "1000000000000000000000");
    EXPECT_EQ(number_text(1e-7), "0.0000001");
    EXPECT_EQ(number_text(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
}  // namespace vexa
