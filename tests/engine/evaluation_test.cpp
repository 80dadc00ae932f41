/*
 * Tests evaluation of models against solutions. evaluate_solution fills, for each row, the
 * objective value, per-constraint and per-variable bound flags, and feasibility; evaluate_rows and
 * evaluate_sample_view do the same for an expression alone. Samples are looked up by variable
 * name, so missing or unknown columns fail, though the tests expect some of these failures only
 * when there are rows to fill. The checks use exact comparisons, and the block evaluation over
 * many rows must match the one-sample path bit for bit. Merging, random drawing, the
 * violated-constraint list and the quick check on dense samples are covered at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/evaluation.hpp"
#include "engine/core/ops.hpp"
#include "solution_fixtures.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

using soltest::failure;
using soltest::make_solution;
using soltest::stored;
using K = ColumnKind;

// min x + 2y  s.t.  x + y <= 1, over binary x and y.
struct SmallModel {
    // Declared before x and y so it is constructed first, since their initialisers call add_var on
    // it.
    Model model{std::string("m"), Sense::Min};
    VarRef x = model.add_var("x", Vtype::Binary);
    VarRef y = model.add_var("y", Vtype::Binary);
    SmallModel() {
        model.set_objective(x + 2.0 * y);
        model.constraints_mut().add_constraint(Constraint(x + y, Comparator::Le, 1.0), "c");
    }
};

TEST(EvaluateSolution, ObjectiveConstraintsBoundsAndFeasibility) {
    SmallModel m;
    // The rows are x=0, y=1 and x=1, y=1 with counts 3 and 4, under Max while the model says Min.
    Solution s = make_solution({{"x", K::Binary, {0, 1}}, {"y", K::Binary, {1, 1}}}, {3, 4}, Sense::Max);
    s.raw_energies = {7.0, 8.0};
    s.timing = Timing{{1, 0}, {2, 0}, 0.5};
    const Solution before = s;
    const Solution e = evaluate_solution(m.model, s);
    EXPECT_TRUE(s == before);
    // The objective x + 2y gives 0 + 2 = 2 and 1 + 2 = 3; x + y is 1 then 2, so c holds only on
    // the first row.
    EXPECT_EQ(e.obj_values, (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(*e.constraints.find("c"), (Flags{true, false}));
    EXPECT_EQ(e.feasible, (Flags{true, false}));
    EXPECT_EQ(*e.variable_bounds.find("x"), (Flags{true, true}));
    EXPECT_EQ(*e.variable_bounds.find("y"), (Flags{true, true}));
    EXPECT_EQ(e.counts, s.counts);
    EXPECT_EQ(e.raw_energies, s.raw_energies);
    EXPECT_EQ(e.timing, s.timing);
    EXPECT_EQ(e.sense, Sense::Max);  // the solution's sense, not the model's
    EXPECT_EQ(e.variable_names(), (std::vector<std::string>{"x", "y"}));
}

TEST(EvaluateSolution, MissingAndExtraColumns) {
    SmallModel m;
    m.model.add_var("z", Vtype::Binary);  // in the environment, unused by the model
    using E = ErrorKind;
    // y is missing outright, which fails with Evaluation even though the solution has no rows.
    const Solution no_y = make_solution({{"x", K::Binary, {}}}, {});
    EXPECT_EQ(failure([&] { evaluate_solution(m.model, no_y); }, E::Evaluation),
              "error in evaluation: variable 'y' is not contained in sample");
    // z is needed to fill a row, so only a solution with rows fails for it.
    const Solution no_z = make_solution({{"x", K::Binary, {1}}, {"y", K::Binary, {0}}}, {1});
    EXPECT_EQ(failure([&] { evaluate_solution(m.model, no_z); }, E::VariableNotExisting), "variable does not exist: z");
    const Solution no_z_no_rows = make_solution({{"x", K::Binary, {}}, {"y", K::Binary, {}}}, {});
    // With no rows and no z column, evaluation succeeds and every result is present but empty.
    const Solution empty = evaluate_solution(m.model, no_z_no_rows);
    EXPECT_TRUE(empty.obj_values && empty.obj_values->empty());
    EXPECT_TRUE(empty.feasible && empty.feasible->empty());
    EXPECT_TRUE(empty.constraints.find("c")->empty());
    EXPECT_TRUE(empty.variable_bounds.find("y")->empty());
    // A column the environment does not know fails once there is a row.
    const Solution extra = make_solution(
        {{"x", K::Binary, {1}}, {"y", K::Binary, {0}}, {"z", K::Binary, {0}}, {"w", K::Real, {0.0}}}, {1});
    EXPECT_EQ(failure([&] { evaluate_solution(m.model, extra); }, E::VariableNotExisting),
              "variable does not exist: w");
    const Solution extra_no_rows =
        make_solution({{"x", K::Binary, {}}, {"y", K::Binary, {}}, {"z", K::Binary, {}}, {"w", K::Real, {}}}, {});
    EXPECT_NO_THROW(evaluate_solution(m.model, extra_no_rows));
}

TEST(EvaluateSolution, ExactBoundsAndConstraints) {
    Model model(std::string("m"), Sense::Min);
    VarRef r = model.add_var("r", Vtype::Real, LazyBounds{Bound::bounded(0.0), Bound::bounded(5.0)});
    VarRef d = model.add_var("d", Vtype::Real);
    model.set_objective(Expression::from_var(r));
    model.constraints_mut().add_constraint(Constraint(Expression::from_var(d), Comparator::Eq, 0.3), "eq");
    // r has bounds [0, 5] and d has the default bounds; the eq constraint needs d to equal 0.3
    // exactly.
    const Solution s =
        make_solution({{"r", K::Real, {5.0000001, 5.0, 1.0}}, {"d", K::Real, {0.1 + 0.2, 0.3, -0.5}}}, {1, 1, 1});
    const Solution e = evaluate_solution(model, s);
    // Bounds have no tolerance: 5.0000001 is outside [0, 5] while 5.0 is inside.
    EXPECT_EQ(*e.variable_bounds.find("r"), (Flags{false, true, true}));
    EXPECT_EQ(*e.variable_bounds.find("d"), (Flags{true, true, false}));  // default bounds [0, unbounded)
    // 0.1 + 0.2 is not exactly 0.3 in double arithmetic, so the first row fails the equality, and
    // -0.5 fails it as well.
    EXPECT_EQ(*e.constraints.find("eq"), (Flags{false, true, false}));
    // Feasibility needs the bounds and the constraints together. Row 0 breaks r's upper bound and
    // eq, and row 2 breaks d's lower bound and eq.
    EXPECT_EQ(e.feasible, (Flags{false, true, false}));

    // Without constraints, feasibility is the bounds verdict alone.
    Model plain(std::string("p"), Sense::Min);
    plain.add_var("r", Vtype::Real);
    const Solution p = evaluate_solution(plain, make_solution({{"r", K::Real, {1.0, -1.0}}}, {1, 1}));
    EXPECT_TRUE(p.constraints.empty());
    // -1.0 breaks the default lower bound of 0, and with no objective set every row's value is 0.
    EXPECT_EQ(p.feasible, (Flags{true, false}));
    EXPECT_EQ(p.obj_values, (std::vector<double>{0.0, 0.0}));
}

TEST(EvaluateSolution, InvertedBinaryFollowsItsPartner) {
    Model model(std::string("m"), Sense::Min);
    VarRef x = model.add_var("x", Vtype::Binary);
    VarRef nx = model.environment().invert(x);
    model.set_objective(3.0 * nx + 1.0);
    const Solution e = evaluate_solution(model, make_solution({{"x", K::Binary, {1, 0}}}, {1, 1}));
    // The inverted variable evaluates as 1 - x: x = 1 gives 3*0 + 1 = 1, and x = 0 gives 3*1 + 1 =
    // 4.
    EXPECT_EQ(e.obj_values, (std::vector<double>{1.0, 4.0}));
    // A sample that names only the inverted variable fails, naming x.
    const Solution only_inverted = make_solution({{"~x", K::Binary, {1}}}, {1});
    Expression e_nx = Expression::from_var(nx);
    EXPECT_EQ(failure([&] { evaluate_sample_view(e_nx, *only_inverted.sample(0)); }, ErrorKind::VariableNotExisting),
              "variable does not exist: x");
}

// Many rows over a quadratic and a higher-order objective, compared row by
// row with the one-sample evaluation, which the block evaluation must match
// bit for bit.
TEST(EvaluateSolution, BlocksMatchOneSampleEvaluation) {
    Model model(std::string("m"), Sense::Min);
    std::vector<VarRef> v;
    // Forty variables alternate between Integer at even i and Real at odd i, all bounded to [-3,
    // 3].
    for (int i = 0; i < 40; ++i)
        v.push_back(model.add_var(testing_support::numbered("v", i), i % 2 ? Vtype::Real : Vtype::Integer,
                                  LazyBounds{Bound::bounded(-3.0), Bound::bounded(3.0)}));
    Expression objective(model.environment(), 0.1);
    for (int i = 0; i < 40; ++i) {
        add_assign(objective, (0.3 + i) * v[static_cast<std::size_t>(i)]);
        // Each variable also pairs with the one at (7i) mod 40. For example, i = 6 pairs with 2,
        // and i = 0 pairs with itself, giving a squared term.
        add_assign(objective,
                   (1.0 / (i + 1)) * (v[static_cast<std::size_t>(i)] * v[static_cast<std::size_t>((i * 7) % 40)]));
    }
    // A single cubic term makes the objective higher than quadratic.
    add_assign(objective, 0.7 * (v[1] * v[2] * v[3]));
    model.set_objective(objective);
    model.constraints_mut().add_constraint(Constraint(v[0] * v[1] + v[2], Comparator::Ge, 0.0), "c");
    const Solution s = Solution::from_random(1000, 11, model.environment());
    const Solution e = evaluate_solution(model, s);
    const std::vector<double> rows = evaluate_rows(model.objective(), s);
    // Requiring over 600 rows from 1000 draws makes the comparison cover many rows.
    ASSERT_GT(s.num_rows(), 600u);
    ASSERT_EQ(rows.size(), s.num_rows());
    for (std::size_t r = 0; r < s.num_rows(); ++r) {
        const double expected = evaluate_sample_view(model.objective(), *s.sample(r));
        // Bit patterns are compared, so the block result must be the very same double, including
        // the sign of zero.
        ASSERT_EQ(std::bit_cast<std::uint64_t>((*e.obj_values)[r]), std::bit_cast<std::uint64_t>(expected)) << r;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(rows[r]), std::bit_cast<std::uint64_t>(expected)) << r;
        std::vector<double> dense;
        {
            // The braces release the environment read handle as soon as the dense row is filled.
            const auto env = model.environment().read();
            fill_dense_sample(*env, *s.sample(r), dense);
        }
        // The constraint map is computed over the dense row, and its first entry must agree with
        // the block flag for c.
        EXPECT_EQ((*e.constraints.find("c"))[r], constraint_satisfaction_map(model.constraints(), dense).at(0).value);
    }
}

TEST(EvaluateSolution, MergeAndRandomWithAModel) {
    SmallModel m;
    const Solution a = make_solution({{"x", K::Binary, {1}}, {"y", K::Binary, {1}}}, {1});
    const Solution b = make_solution({{"x", K::Binary, {1}}, {"y", K::Binary, {1}}}, {2});
    const Solution both[] = {a, b};
    const Solution merged = Solution::merge_many(both, m.model);
    // Both inputs hold the same row, so the merge yields one row: counts 1 + 2 = 3, objective 1 +
    // 2 = 3, and infeasible since x + y = 2 > 1.
    EXPECT_EQ(merged.counts, std::vector<std::uint64_t>{3});
    EXPECT_EQ(merged.obj_values, std::vector<double>{3.0});
    EXPECT_EQ(merged.feasible, Flags{false});
    // Merging nothing gives an empty solution carrying the model's sense.
    EXPECT_TRUE(Solution::merge_many({}, m.model) == Solution::with_sense(Sense::Min));

    m.model.set_sense(Sense::Max);
    // The drawn solution takes the model's sense and carries an objective value for each row,
    // while n_samples counts the 20 draws.
    const Solution drawn = Solution::from_random(20, 3, m.model);
    EXPECT_EQ(drawn.sense, Sense::Max);
    EXPECT_EQ(drawn.obj_values->size(), drawn.num_rows());
    EXPECT_EQ(drawn.n_samples(), 20u);
    const Solution none = Solution::from_random(0, 3, m.model);
    // Zero draws still produce objective values that are present and empty.
    EXPECT_TRUE(none.obj_values && none.obj_values->empty());
}

TEST(EvaluateRows, NoRowsNeedNoColumns) {
    SmallModel m;
    // With no rows there is nothing to look up, so no column is needed.
    EXPECT_TRUE(evaluate_rows(m.model.objective(), Solution::with_sense(Sense::Min)).empty());
    const Solution only_x = make_solution({{"x", K::Binary, {1}}}, {1});
    EXPECT_EQ(failure([&] { evaluate_rows(m.model.objective(), only_x); }, ErrorKind::VariableNotExisting),
              "variable does not exist: y");
}

TEST(ViolatedConstraints, CopiesTheViolatedOnesInOrder) {
    SmallModel m;
    m.model.constraints_mut().add_constraint(Constraint(m.x - m.y, Comparator::Eq, 0.0), "same");
    const Solution s = make_solution({{"x", K::Binary, {1, 0}}, {"y", K::Binary, {1, 0}}}, {1, 1});
    // Sample 0 has x = y = 1. c gives 2 > 1 and is violated, while same gives 0 = 0, so only c is
    // copied.
    const ConstraintCollection first = violated_constraints(m.model, *s.sample(0));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.entries()[0].key, "c");
    EXPECT_TRUE(violated_constraints(m.model, *s.sample(1)).empty());
}

TEST(EvaluateSample, ConstraintsOnDenseSamples) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Real);
    const std::vector<double> at_one{1.0};
    // The next double above 1.0 already fails x <= 1, so the quick check has no tolerance.
    const std::vector<double> above{std::nextafter(1.0, 2.0)};
    const std::vector<double> nan{std::numeric_limits<double>::quiet_NaN()};
    const Constraint le(Expression::from_var(x), Comparator::Le, 1.0, "le");
    EXPECT_TRUE(evaluate_sample_quick(le, at_one));
    EXPECT_FALSE(evaluate_sample_quick(le, above));
    // NaN fails the <= check and the >= check alike.
    EXPECT_FALSE(evaluate_sample_quick(le, nan));
    EXPECT_FALSE(evaluate_sample_quick(Constraint(Expression::from_var(x), Comparator::Ge, 1.0, "ge"), nan));
    // An expression with only an offset needs nothing of the sample.
    const Solution empty = make_solution({{"q", K::Real, {1.0}}}, {1});
    EXPECT_EQ(evaluate_sample_view(Expression(ArcEnv::make_default(), 2.5), *empty.sample(0)), 2.5);
    // Every variable of the environment is needed, used or not.
    EXPECT_EQ(
        failure([&] { evaluate_sample_view(Expression(env, 2.5), *empty.sample(0)); }, ErrorKind::VariableNotExisting),
        "variable does not exist: x");
}

}  // namespace
}  // namespace vexa
