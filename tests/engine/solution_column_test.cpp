/*
 * Pins how a Column turns pushed values into stored doubles and back. A push rounds the value to
 * the kind's value set within a tolerance, or refuses it and leaves the column untouched. Stored
 * doubles come back out through at, values, data<T> and as_assignment. A stored value its kind
 * could not hold is raised as InternalFault, not as an engine error. failure, from the shared
 * fixtures, runs an action and returns the message of the expected error kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solution_fixtures.hpp"

namespace vexa {
namespace {

using soltest::failure;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

struct PushCase {
    ColumnKind kind;
    double value;
    std::optional<double> tolerance;
    // An empty stored value means the push must fail with SampleIncompatibleVtype; an empty
    // tolerance means the default one.
    std::optional<double> stored;  // none: refused
};

TEST(SolutionColumn, CheckedPushRoundsWithinTheToleranceOrRefuses) {
    using K = ColumnKind;
    // With no tolerance the default still absorbs an offset of 5e-7 (the spin case). A tolerance
    // of 0.0 refuses 0.5 yet keeps an exact 1.0. -2^63 is stored because it is exactly an int64,
    // while 2^63 is one past the int64 range.
    const PushCase cases[] = {
        {K::Binary, 0.0, std::nullopt, 0.0},
        {K::Binary, 0.9999999, std::nullopt, 1.0},
        {K::Binary, 1.0000001, std::nullopt, 1.0},
        {K::Binary, 2.0, std::nullopt, std::nullopt},
        {K::Binary, 0.5, 0.0, std::nullopt},
        {K::Binary, 1.0, 0.0, 1.0},
        {K::Binary, 0.9, 0.2, 1.0},
        {K::Spin, -0.9999995, std::nullopt, -1.0},
        {K::Spin, 0.0, std::nullopt, std::nullopt},
        {K::Spin, 1.5, std::nullopt, std::nullopt},
        {K::Integer, 3.0000000001, std::nullopt, 3.0},
        {K::Integer, -7.0, std::nullopt, -7.0},
        {K::Integer, 2.5, std::nullopt, std::nullopt},
        {K::Integer, INF, std::nullopt, std::nullopt},
        {K::Integer, NaN, std::nullopt, std::nullopt},
        {K::Integer, -9223372036854775808.0, std::nullopt, -9223372036854775808.0},
        {K::Integer, 9223372036854775808.0, std::nullopt, std::nullopt},
        // The machine-epsilon slack scales with the value.
        {K::Integer, 1e15 + 0.125, 0.0, 1e15},
        {K::Real, 0.3, 5.0, 0.3},
        {K::Real, INF, std::nullopt, INF},
    };
    for (const PushCase& c : cases) {
        SCOPED_TRACE(std::string(kind_word(c.kind)) + " " + std::to_string(c.value));
        Column column(c.kind);
        if (c.stored) {
            column.push_f64(c.value, c.tolerance);
            ASSERT_EQ(column.size(), 1u);
            EXPECT_EQ(column.at(0), *c.stored);
        } else {
            EXPECT_EQ(failure([&] { column.push_f64(c.value, c.tolerance); }, ErrorKind::SampleIncompatibleVtype),
                      "sample contains incompatible variable assignments");
            // A refused push adds no partial row.
            EXPECT_TRUE(column.empty());
        }
    }
    // A real column takes NaN as it is.
    Column real(ColumnKind::Real);
    // A real column neither rounds nor checks the tolerance: 5.0 above and -3.0 here both pass,
    // although a binary column refuses anything outside [0, 1).
    real.push_f64(NaN, -3.0);
    EXPECT_TRUE(std::isnan(real.at(0)));
}

TEST(SolutionColumn, ToleranceOutsideTheUnitIntervalIsRefused) {
    // Each bad tolerance is refused even with value 0.0, which any binary column accepts, so the
    // tolerance is checked before the value and reported as Internal rather than as a sample
    // error.
    for (double tol : {1.0, -0.1, NaN, INF}) {
        Column column(ColumnKind::Binary);
        EXPECT_EQ(failure([&] { column.push_f64(0.0, tol); }, ErrorKind::Internal),
                  "internal VexaModel error: 'tol must be in [0.0, 1.0).'");
        EXPECT_TRUE(column.empty());
    }
}

TEST(SolutionColumn, NegativeZeroIsStoredAsZero) {
    // So that identical rows are merged however the zero was written.
    Column column(ColumnKind::Binary);
    column.push_f64(-1e-9);
    // Rounding -1e-9 can yield -0.0; the column must store +0.0.
    EXPECT_FALSE(std::signbit(column.at(0)));
}

TEST(SolutionColumn, AssignmentsOfAnotherKindAreRefused) {
    Column binary(ColumnKind::Binary);
    // The message names the kind of the refused assignment.
    EXPECT_EQ(failure([&] { binary.push(Assignment::real(1.0)); }, ErrorKind::Dtype), "invalid data type: real");
    EXPECT_TRUE(binary.empty());
    Column integer(ColumnKind::Integer);
    integer.push(Assignment::integer(3));
    EXPECT_EQ(integer.at(0), 3.0);
    // Integer columns hold doubles, so 3 is stored as 3.0 and converted back exactly by
    // data<int64_t> and as_assignment.
    EXPECT_EQ(integer.data<std::int64_t>(), std::vector<std::int64_t>{3});
    EXPECT_EQ(integer.as_assignment(0), Assignment::integer(3));
    // Integers that would round to 2^63 cannot be given back, so they are refused.
    EXPECT_EQ(failure([&] { integer.push(Assignment::integer(std::numeric_limits<std::int64_t>::max())); },
                      ErrorKind::SampleIncompatibleVtype),
              "sample contains incompatible variable assignments");
    // -2^63 is exactly a double, so the minimum round-trips, while the maximum, 2^63 - 1, rounds
    // up to 2^63.
    integer.push(Assignment::integer(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(integer.as_assignment(1), Assignment::integer(std::numeric_limits<std::int64_t>::min()));
}

TEST(SolutionColumn, AssignmentText) {
    const std::pair<Assignment, const char*> cases[] = {
        {Assignment::binary(1), "1"},     {Assignment::spin(-1), "-1"},
        {Assignment::integer(42), "42"},  {Assignment::real(3.0), "3.0"},
        {Assignment::real(-0.0), "-0.0"}, {Assignment::real(0.1), "0.1"},
        {Assignment::real(2.5), "2.5"},   {Assignment::real(1e20), "100000000000000000000.0"},
        {Assignment::real(NaN), "NaN.0"}, {Assignment::real(INF), "inf.0"},
    };
    // Integer-valued reals, NaN and infinity all gain a ".0" suffix, 1e20 is written in full
    // digits, and 0.1 keeps its short form.
    for (const auto& [value, text] : cases) EXPECT_EQ(value.text(), text);
}

TEST(SolutionColumn, TypedDataSaturates) {
    // Conversions truncate toward zero and clamp to the target type. 2.9 gives 2, -2.9 gives -2 (0
    // for uint8), 300 and 1e300 give the type's maximum, and NaN gives 0.
    const Column column(ColumnKind::Real, {-300.0, 300.0, NaN, 2.9, -2.9, 1e300, -1e300});
    EXPECT_EQ(column.data<std::uint8_t>(), (std::vector<std::uint8_t>{0, 255, 0, 2, 0, 255, 0}));
    EXPECT_EQ(column.data<std::int8_t>(), (std::vector<std::int8_t>{-128, 127, 0, 2, -2, 127, -128}));
    EXPECT_EQ(column.data<std::int64_t>(),
              (std::vector<std::int64_t>{-300, 300, 0, 2, -2, std::numeric_limits<std::int64_t>::max(),
                                         std::numeric_limits<std::int64_t>::min()}));
}

TEST(SolutionColumn, RowOperations) {
    Column column(ColumnKind::Spin, {1.0, -1.0, 1.0, -1.0});
    EXPECT_EQ(column.extract(1), Column(ColumnKind::Spin, {-1.0}));
    // Rows whose mask entry is true, here 0 and 2, are copied; the column itself is unchanged.
    EXPECT_EQ(column.filter_by_mask({true, false, true}).values(), (std::vector<double>{1.0, 1.0}));
    column.remove(0);
    EXPECT_EQ(column.values(), (std::vector<double>{-1.0, 1.0, -1.0}));
    EXPECT_EQ(column.as_assignments(),
              (std::vector<Assignment>{Assignment::spin(-1), Assignment::spin(1), Assignment::spin(-1)}));
    // After the removal only indices 0 to 2 exist.
    EXPECT_THROW(column.remove(3), InternalFault);
    EXPECT_THROW(column.as_assignment(3), InternalFault);
    // A stored value outside the kind's range is a broken invariant, never a cast.
    EXPECT_THROW(Column(ColumnKind::Binary, {256.0}).as_assignment(0), InternalFault);
    EXPECT_THROW(Column(ColumnKind::Integer, {NaN}).as_assignment(0), InternalFault);
}

}  // namespace
}  // namespace vexa
