// Random bit patterns through the one number printer: every finite double
// must come back bit for bit from its text, the text must be positional
// (no exponent) and use no more significant digits than the shortest
// round-trip form.

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "engine/core/debug_text.hpp"
#include "engine/types/number_text.hpp"
#include "tests/engine/fuzz_scale.hpp"

namespace vexa {
namespace {

// The significant digits of the shortest round-trip form, as to_chars gives it.
std::size_t shortest_digits(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    EXPECT_EQ(ec, std::errc());
    std::size_t digits = 0;
    for (const char* p = buffer; p < end && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') ++digits;
    return digits;
}

// The digits of a positional text without leading and trailing zeros.
std::size_t significant_digits(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9') digits += c;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 1;
    const std::size_t last = digits.find_last_not_of('0');
    return last - first + 1;
}

void expect_round_trip(double value) {
    const std::string text = number_text(value);
    SCOPED_TRACE(text);
    if (std::isnan(value)) {
        EXPECT_EQ(text, "NaN");
        return;
    }
    if (std::isinf(value)) {
        EXPECT_EQ(text, value > 0 ? "inf" : "-inf");
        return;
    }
    // Only a sign, digits and at most one point; never an exponent.
    std::size_t points = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '.') {
            ++points;
            ASSERT_GT(k, 0u);
            ASSERT_LT(k + 1, text.size());  // no bare trailing point
        } else if (c == '-') {
            ASSERT_EQ(k, 0u);
        } else {
            ASSERT_TRUE(c >= '0' && c <= '9');
        }
    }
    ASSERT_LE(points, 1u);
    // No redundant zeros: a fraction never ends in 0, an integer part never
    // starts with 0 unless it is 0 itself.
    if (points == 1) { EXPECT_NE(text.back(), '0'); }
    const std::size_t body = text.front() == '-' ? 1 : 0;
    if (text.size() > body + 1 && text[body] == '0') { EXPECT_EQ(text[body + 1], '.'); }

    double back = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc());
    ASSERT_EQ(end, text.data() + text.size());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
    EXPECT_EQ(significant_digits(text), shortest_digits(value));
    // The debug form adds ".0" to whole numbers only.
    std::string debug;
    append_debug_number(debug, value);
    EXPECT_EQ(debug, points == 1 ? text : text + ".0");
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
    for (double value : {0.0, -0.0, limits::min(), -limits::min(), limits::denorm_min(), -limits::denorm_min(),
                         limits::max(), -limits::max(), limits::epsilon(), 1e23, 9007199254740993.0, 0.1, 1e-7,
                         5e-324, 2.2250738585072009e-308, 1.7976931348623157e308, limits::infinity(),
                         -limits::infinity(), limits::quiet_NaN(), -limits::quiet_NaN()})
        expect_round_trip(value);
    EXPECT_EQ(number_text(-0.0), "-0");
    EXPECT_EQ(number_text(1e21), "1000000000000000000000");
    EXPECT_EQ(number_text(1e-7), "0.0000001");
    EXPECT_EQ(number_text(std::numeric_limits<double>::max()).size(), 309u);
}

}  // namespace
}  // namespace vexa
