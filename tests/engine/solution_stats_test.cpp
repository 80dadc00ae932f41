/*
 * Checks the statistics a Solution derives from its per-row lists and counts: expectation,
 * feasibility ratio, exponentially weighted mean, most violated constraint and CVaR. A missing
 * list raises a Computation error naming it, and no rows give NaN. with_objectives builds a
 * one-column solution of zero rows that are never folded, so obj_values and counts can be set
 * freely.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "solution_fixtures.hpp"

namespace vexa {
namespace {

using soltest::failure;
using soltest::make_solution;
using K = ColumnKind;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

Solution with_objectives(std::vector<double> values, std::vector<std::uint64_t> counts) {
    Solution s = make_solution({{"x", K::Real, std::vector<double>(values.size(), 0.0)}}, std::move(counts));
    s.obj_values = std::move(values);
    return s;
}

TEST(SolutionStats, ExpectationValue) {
    const Solution s = with_objectives({1.0, 3.0}, {1, 3});
    // Counts weight the values: (1*1 + 3*3) / 4 = 2.5; the default source is obj_values.
    EXPECT_EQ(s.expectation_value(), 2.5);
    EXPECT_EQ(s.expectation_value(ValueSource::Obj), 2.5);
    EXPECT_EQ(failure([&] { s.expectation_value(ValueSource::Raw); }, ErrorKind::Computation),
              "error during computation: Field 'raw_energies' not evaluated.");
    // Counts beyond the values are not used.
    EXPECT_EQ(with_objectives({1.0, 3.0}, {1, 3, 100}).expectation_value(), 2.5);
    // No rows: 0 / 0 gives NaN.
    EXPECT_TRUE(std::isnan(with_objectives({}, {}).expectation_value()));
    Solution no_obj = s;
    no_obj.obj_values.reset();
    EXPECT_EQ(failure([&] { no_obj.cvar(0.5); }, ErrorKind::Computation),
              "error during computation: Field 'obj_values' not evaluated.");
}

TEST(SolutionStats, FeasibilityRatio) {
    Solution s = with_objectives({0, 0, 0}, {2, 1, 1});
    EXPECT_EQ(failure([&] { s.feasibility_ratio(); }, ErrorKind::Computation),
              "error during computation: feasible is not set.");
    s.feasible = Flags{true, false, true};
    // Counts of feasible rows over all counts: (2 + 1) / 4 = 0.75.
    EXPECT_EQ(s.feasibility_ratio(), 0.75);
    s.feasible = Flags{};
    EXPECT_TRUE(std::isnan(s.feasibility_ratio()));
    s.feasible = Flags{true, true, true};
    s.counts = {0, 0, 0};
    // All-zero counts also give 0 / 0.
    EXPECT_TRUE(std::isnan(s.feasibility_ratio()));
}

TEST(SolutionStats, TemperatureWeighted) {
    const Solution s = with_objectives({1.0, 3.0}, {1, 3});
    EXPECT_EQ(s.temperature_weighted(0.0), s.expectation_value());
    EXPECT_EQ(s.temperature_weighted(-0.0), s.expectation_value());
    const double w = std::exp(3.0 * -0.5);
    const double e = std::exp(1.0 * -0.5);
    // Each row weighs count * exp(-beta * obj): exp(-0.5) for 1.0 and 3 * exp(-1.5) for 3.0.
    EXPECT_EQ(s.temperature_weighted(0.5), (e * 1.0 + 3.0 * w * 3.0) / (e + 3.0 * w));

    const std::pair<double, const char*> bad_betas[] = {
        {-1.0, "error during computation: beta needs to be >= 0, is -1"},
        {INF, "error during computation: beta needs to be >= 0, is inf"},
        {NaN, "error during computation: beta needs to be >= 0, is NaN"},
        {-1e-7, "error during computation: beta needs to be >= 0, is -0.0000001"},
    };
    Solution no_obj = s;
    no_obj.obj_values.reset();
    // beta is checked before obj_values, so a bad beta is reported even without objectives; -1e-7
    // is printed in fixed notation.
    for (const auto& [beta, text] : bad_betas)
        EXPECT_EQ(failure([&] { no_obj.temperature_weighted(beta); }, ErrorKind::Computation), text);

    // An underflowing weight is no trouble; an overflowing one is shifted away.
    EXPECT_EQ(with_objectives({0.0, 1000.0}, {1, 1}).temperature_weighted(1.0), 0.0);
    // exp(1000) alone would overflow, yet the result is -1000, with all the weight on the lower
    // objective.
    EXPECT_EQ(with_objectives({-1000.0, 0.0}, {1, 1}).temperature_weighted(1.0), -1000.0);
    EXPECT_EQ(with_objectives({1000.0, 2000.0}, {1, 1}).temperature_weighted(1.0), 1000.0);
    EXPECT_TRUE(std::isnan(with_objectives({}, {}).temperature_weighted(1.0)));
}

TEST(SolutionStats, HighestConstraintViolations) {
    Solution s = with_objectives({0, 0, 0}, {5, 1, 1});
    EXPECT_EQ(failure([&] { s.highest_constraint_violations(); }, ErrorKind::Computation),
              "error during computation: constraints is not set.");
    s.constraints.insert("c1", {false, false, true});
    s.constraints.insert("c2", {false, true, true});
    // Counts are not used: c1 fails on two rows and c2 on one.
    EXPECT_EQ(s.highest_constraint_violations(), "c1");
    // With a tie, the later constraint in the map's order wins.
    s.constraints.insert("c3", {true, false, false});
    // c3 also fails on two rows and wins the tie; weighted by counts, c1 would have had 6 against
    // c3's 2.
    EXPECT_EQ(s.highest_constraint_violations(), "c3");
    Solution all_hold = with_objectives({0}, {1});
    all_hold.constraints.insert("a", {true});
    all_hold.constraints.insert("b", {true});
    // With no violations at all, the tie goes to the last name.
    EXPECT_EQ(all_hold.highest_constraint_violations(), "b");
}

TEST(SolutionStats, ConditionalValueAtRisk) {
    const Solution s = with_objectives({4.0, 1.0, 3.0, 2.0}, {100, 1, 1, 1});
    // Counts are ignored and the lowest ceil(alpha * n) values are averaged. For alpha 0.5, four
    // rows give two values, 1 and 2, so 1.5. Alpha 1.0 gives 10 / 4 = 2.5. Alpha 0.1 still takes
    // one row.
    EXPECT_EQ(s.cvar(0.5), 1.5);
    EXPECT_EQ(s.cvar(1.0), 2.5);
    EXPECT_EQ(s.cvar(0.1), 1.0);
    EXPECT_EQ(failure([&] { s.cvar(0.0); }, ErrorKind::Computation),
              "error during computation: alpha not in (0, 1], is 0");
    EXPECT_EQ(failure([&] { s.cvar(1.5); }, ErrorKind::Computation),
              "error during computation: alpha not in (0, 1], is 1.5");
    EXPECT_EQ(failure([&] { s.cvar(NaN); }, ErrorKind::Computation),
              "error during computation: alpha not in (0, 1], is NaN");
    // A NaN sorts above every number.
    const Solution nan = with_objectives({NaN, 1.0, 2.0}, {1, 1, 1});
    // 0.6 * 3 = 1.8 rounds up to two rows, 1 and 2; alpha 1.0 takes the NaN as well.
    EXPECT_EQ(nan.cvar(0.6), 1.5);
    EXPECT_TRUE(std::isnan(nan.cvar(1.0)));
    EXPECT_TRUE(std::isnan(with_objectives({}, {}).cvar(1.0)));
}

}  // namespace
}  // namespace vexa
