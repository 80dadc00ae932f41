/*
 * Tests reading back a Solution built from named, typed columns plus per-row counts. It covers
 * lookups by position and by name, fallible reads with their ErrorKind and text, and row views. It
 * also covers single-row extraction, the choice of best rows, and equality. three_rows supplies
 * the small fixed table that most tests start from. Unchecked reads that fail throw InternalFault,
 * while the try_ forms raise model errors whose text soltest::failure returns for the expected
 * kind.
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

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double EPS = std::numeric_limits<double>::epsilon();

// Columns x (binary), s (spin), r (real) over three rows.
Solution three_rows() {
    return make_solution({{"x", K::Binary, {1, 0, 1}}, {"s", K::Spin, {-1, 1, 1}}, {"r", K::Real, {2.0, 0.5, -3.25}}},
                         {3, 1, 2});
}

TEST(SolutionAccess, ValuesByIndexAndName) {
    const Solution s = three_rows();
    EXPECT_EQ(s.num_rows(), 3u);
    // n_samples sums the counts, 3 + 1 + 2 = 6, while num_rows counts the stored rows.
    EXPECT_EQ(s.n_samples(), 6u);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "s", "r"}));
    EXPECT_EQ(s.at(2, 2), -3.25);
    EXPECT_EQ(s.at(1, "s"), 1.0);
    EXPECT_EQ(s.value(0, "r"), 2.0);
    EXPECT_EQ(s.value(3, "r"), std::nullopt);
    EXPECT_EQ(s.assignment(0, "s"), Assignment::spin(-1));
    EXPECT_THROW(s.at(0, 3), InternalFault);
    EXPECT_THROW(s.at(3, "x"), InternalFault);
    EXPECT_THROW(s.value(0, "zz"), InternalFault);
}

TEST(SolutionAccess, FallibleReadsReportRowBeforeName) {
    const Solution s = three_rows();
    const Solution empty = Solution::with_sense(Sense::Min);
    using E = ErrorKind;
    // With both the row and the name bad, the row error is reported, and its text gives the row
    // count 3.
    EXPECT_EQ(failure([&] { s.try_assignment(7, "zz"); }, E::IndexOutOfBounds), "index out of bounds: 7, is 3");
    EXPECT_EQ(failure([&] { s.try_assignment(0, "zz"); }, E::VariableNotExisting), "variable does not exist: zz");
    EXPECT_EQ(s.try_assignment(2, "x"), Assignment::binary(1));
    // The index form reports a bad row against the number of samples and a bad column against the
    // sample length, both 3 here.
    EXPECT_EQ(failure([&] { s.try_assignment_idx(3, 9); }, E::IndexOutOfBounds),
              "index out of bounds: 3, number of samples is 3");
    EXPECT_EQ(failure([&] { s.try_assignment_idx(0, 3); }, E::IndexOutOfBounds),
              "index out of bounds: 3, sample length is 3");
    EXPECT_EQ(failure([&] { empty.try_assignment_idx(0, 0); }, E::IndexOutOfBounds),
              "index out of bounds: 0, number of samples is 0");
    EXPECT_EQ(s.try_assignment_idx(1, 2), Assignment::real(0.5));
}

TEST(SolutionAccess, SampleViews) {
    const Solution s = three_rows();
    const SampleView view = *s.sample(0);
    EXPECT_EQ(view.text(), "[1, -1, 2.0]");
    EXPECT_EQ(view["r"], 2.0);
    EXPECT_EQ(view.try_index("s"), -1.0);
    EXPECT_EQ(failure([&] { view.try_index("q"); }, ErrorKind::VariableNotExisting), "variable does not exist: q");
    EXPECT_EQ(view.try_get(std::size_t{2}), Assignment::real(2.0));
    EXPECT_EQ(view.try_get(std::string("x")), Assignment::binary(1));
    EXPECT_EQ(view.to_vec(),
              (std::vector<Assignment>{Assignment::binary(1), Assignment::spin(-1), Assignment::real(2.0)}));

    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef gone = env.insert("g", Vtype::Binary);
    EXPECT_EQ(view.try_get(x), Assignment::binary(1));
    env.remove(gone);
    // Once the variable is removed from the environment, the error names the VarRef by its numeric
    // id.
    EXPECT_EQ(failure([&] { view.try_get(gone); }, ErrorKind::VariableNotExisting),
              "variable does not exist: " + std::to_string(gone.id()));

    std::vector<std::size_t> rows;
    for (SampleView v : s.sample_views()) rows.push_back(v.row());
    EXPECT_EQ(rows, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_FALSE(s.sample(3));

    const Solution empty = Solution::with_sense(Sense::Min);
    EXPECT_EQ(empty.result_views().size(), 0u);
    EXPECT_FALSE(empty.result(0));
}

TEST(SolutionAccess, ResultViewFlagsAreAbsentWithoutData) {
    Solution s = three_rows();
    EXPECT_FALSE(s.result(0)->constraints());
    s.constraints.insert("c0", {true, false, true});
    s.constraints.insert("c1", {false, false, true});
    const auto flags = s.result(1)->constraints();
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags->find("c0"), false);
    EXPECT_EQ(flags->entries().front().name, "c0");
    EXPECT_FALSE(s.result(1)->variable_bounds());
}

TEST(SolutionAccess, ExtractCopiesOneRow) {
    Solution s = three_rows();
    s.obj_values = {1.0, 2.0, 3.0};
    s.feasible = Flags{true, false, true};
    s.constraints.insert("c", {true, false, false});
    s.timing = Timing{{10, 0}, {12, 5}, 0.5};
    s.sense = Sense::Max;
    // extract keeps entry 1 of every per-row list and copies timing and sense whole; a missing
    // raw_energies stays missing.
    const Solution one = s.extract(1);
    EXPECT_EQ(one.num_rows(), 1u);
    EXPECT_EQ(soltest::stored(one, "r"), std::vector<double>{0.5});
    EXPECT_EQ(one.counts, std::vector<std::uint64_t>{1});
    EXPECT_EQ(one.obj_values, std::vector<double>{2.0});
    EXPECT_FALSE(one.raw_energies);
    EXPECT_EQ(one.feasible, Flags{false});
    EXPECT_EQ(*one.constraints.find("c"), Flags{false});
    EXPECT_EQ(one.timing, s.timing);
    EXPECT_EQ(one.sense, Sense::Max);
    s.counts.resize(1);
    // With counts cut to one entry, row 2 is missing from a per-row list, which extract treats as
    // a broken invariant.
    EXPECT_THROW(s.extract(2), InternalFault);
}

// Dereferences best() directly, so it is used only where best rows exist.
std::vector<std::size_t> best_rows(const Solution& s) {
    std::vector<std::size_t> rows;
    const auto best = s.best();
    for (const ResultView& v : *best) rows.push_back(v.row());
    return rows;
}

TEST(SolutionAccess, BestRowsTieWithinEpsilon) {
    Solution s = make_solution({{"x", K::Real, {0, 1, 2}}}, {1, 1, 1});
    // best needs both objective values and feasibility flags; without either of them it returns
    // nothing.
    EXPECT_FALSE(s.best());
    s.obj_values = {1.0, 1.0 + EPS, 2.0};
    EXPECT_FALSE(s.best());
    s.feasible = Flags{true, true, true};
    // 1.0 + EPS lies within epsilon of 1.0, so rows 0 and 1 tie under minimisation.
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{0, 1}));
    (*s.feasible)[0] = false;
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{1}));
    s.sense = Sense::Max;
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{2}));
    s.feasible = Flags{false, false, false};
    // When no row is feasible, best gives no result at all rather than an empty list.
    EXPECT_FALSE(s.best());

    // A positive NaN is the greatest value and ties nothing.
    s.obj_values = {5.0, NaN, 1.0};
    s.feasible = Flags{true, true, false};
    ASSERT_TRUE(s.best());
    // Under Max the best feasible value is the NaN in row 1; it ties nothing, not even its own
    // row, so the list is empty.
    EXPECT_TRUE(s.best()->empty());
    // Relative tie for large values; an infinite best value ties itself.
    s.sense = Sense::Min;
    s.obj_values = {1e20, 1e20 * (1 + EPS), -std::numeric_limits<double>::infinity()};
    s.feasible = Flags{true, true, false};
    // 1e20 * (1 + EPS) differs from 1e20 by about 2.2e4, far above EPS in absolute terms, yet the
    // two tie relatively.
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{0, 1}));
    s.feasible = Flags{true, true, true};
    // Making row 2 feasible brings in -infinity, which is then the best value and ties only
    // itself.
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{2}));
    // An infinite value never ties a finite best one.
    s.obj_values = {1.0, std::numeric_limits<double>::infinity(), 1.0};
    EXPECT_EQ(best_rows(s), (std::vector<std::size_t>{0, 2}));
}

TEST(SolutionEquality, FieldByField) {
    const Solution a = three_rows();
    Solution reordered = make_solution(
        {{"r", K::Real, {2.0, 0.5, -3.25}}, {"x", K::Binary, {1, 0, 1}}, {"s", K::Spin, {-1, 1, 1}}}, {3, 1, 2});
    // Equality matches columns by name, so column order does not matter.
    EXPECT_TRUE(a == reordered);

    Solution with_flags = a;
    with_flags.constraints.insert("c", {true, true, true});
    EXPECT_TRUE(a == with_flags);  // a has no flags to look for
    // The reverse comparison fails because the left side now has flags that the right side lacks.
    EXPECT_FALSE(with_flags == a);

    Solution empty_feasible = a;
    empty_feasible.feasible = Flags{};
    // An empty feasible list compares equal to an absent one.
    EXPECT_TRUE(a == empty_feasible);

    Solution nan_objective = a;
    nan_objective.obj_values = {NaN, 1.0, 1.0};
    // NaN objectives compare unequal even to an exact copy, as doubles do.
    EXPECT_FALSE(nan_objective == Solution(nan_objective));

    Solution empty_energies = a;
    empty_energies.raw_energies.emplace();
    // An empty raw_energies list differs from an absent one, unlike feasible.
    EXPECT_FALSE(a == empty_energies);

    Solution other_kind = a;
    other_kind.samples.insert("x", Column(K::Integer, {1, 0, 1}));
    EXPECT_FALSE(a == other_kind);

    Solution timed = a;
    timed.timing = Timing{{1, 0}, {2, 0}, std::nullopt};
    Solution qpu = timed;
    qpu.timing->qpu = 0.0;
    // An absent qpu time differs from a zero one.
    EXPECT_FALSE(timed == qpu);
    EXPECT_FALSE(a == timed);
}

}  // namespace
}  // namespace vexa
