/*
 * Tests the two predefined pipelines: their pass order, names and accounting, the models they
 * refuse, and whether the unconstrained binary pipeline keeps the optimum. The end-to-end check
 * builds small random constrained models and finds their best feasible objective by enumerating
 * every domain. It then runs the pipeline, minimises the resulting binary model by enumerating
 * every assignment, and maps that single row back through the manager. It expects the original
 * variables, a feasible row and the same objective value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/transform/predefined_pipelines.hpp"

namespace vexa {
namespace {

// Lists the provided names in the order the pipeline reports them.
std::vector<std::string> satisfied(const Pipeline& pipeline) { return pipeline.satisfies().names(); }

TEST(PredefinedPipelines, PassesInOrder) {
    const Pipeline minimization = to_binary_minimization_pipeline();
    EXPECT_EQ(minimization.display(),
              "🛢️ to-binary-minimization\n  🔎 check-specs\n  ⚙️ change-sense\n  ⚙️ binary-spin\n  ⚙️ "
              "integer-to-binary");
    // The pipeline needs nothing from outside and provides each pass's name in order.
    EXPECT_EQ(minimization.len(), 4u);
    EXPECT_TRUE(minimization.requirements().empty());
    EXPECT_EQ(satisfied(minimization),
              (std::vector<std::string>{"check-specs", "change-sense", "binary-spin", "integer-to-binary"}));

    // The argument is the penalty scaling that the last pass's debug output shows.
    const Pipeline unconstrained = to_unconstrained_binary_pipeline(-2.5);
    EXPECT_EQ(unconstrained.name(), "constrained-to-unconstrained");
    // The pipeline holds ten passes but reports eight provided names.
    EXPECT_EQ(unconstrained.len(), 10u);
    EXPECT_TRUE(unconstrained.requirements().empty());
    EXPECT_EQ(satisfied(unconstrained),
              (std::vector<std::string>{"check-specs", "binary-spin", "change-sense", "ge-to-le-constraints",
                                        "le-to-eq-constraints", "integer-to-binary", "max-bias",
                                        "equality-constraints-to-quadratic-penalty"}));
    std::string debug;
    unconstrained.passes().back().debug(debug);
    EXPECT_EQ(debug, "Transformation(EqualityConstraintsToQuadraticPenalty { penalty_scaling: -2.5 })");
    debug.clear();
    unconstrained.passes()[1].debug(debug);
    // The second pass is a BinarySpinPass whose debug output shows Binary as its vtype and b as
    // its prefix.
    EXPECT_EQ(debug, "Transformation(BinarySpinPass { vtype: Binary, prefix: Some(\"b\") })");
}

TEST(PredefinedPipelines, RefuseRealVariablesAndQuadraticConstraints) {
    Model real;
    add_assign(real.objective_mut(), real.add_var("r", Vtype::Real) * 1.0);
    // Both pipelines reject a real variable at either scaling. deep_clone gives each run its own
    // model, because run consumes it.
    for (double p : {1.0, 0.0})
        for (const Pipeline& pipeline : {to_binary_minimization_pipeline(), to_unconstrained_binary_pipeline(p)})
            EXPECT_THROW(PassManager({Pass(pipeline)}).run(real.deep_clone()), VexaModelError);

    Model quadratic;
    VarRef x = quadratic.add_var("x", Vtype::Binary);
    VarRef y = quadratic.add_var("y", Vtype::Binary);
    quadratic.constraints_mut().add_constraint(Constraint(x * y, Comparator::Le, 1.0, "q"));
    // A degree-2 constraint passes the minimization pipeline but is refused by check-specs in the
    // unconstrained one.
    EXPECT_NO_THROW(PassManager({Pass(to_binary_minimization_pipeline())}).run(quadratic.deep_clone()));
    try {
        PassManager({Pass(to_unconstrained_binary_pipeline(1.0))}).run(quadratic.deep_clone());
        ADD_FAILURE() << "no error";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(),
                  "error in Analysis pass 'check-specs': model specs do not match the requirements: constraint degree "
                  "2 exceeds the allowed 1");
    }
}

// Small random models over binary, spin and bounded integer variables (some
// with negative lower bounds), with feasible linear constraints of every
// comparator and coefficients of both signs.
struct RandomModel {
    // The model under test, with the same sense it was built with.
    Model model;
    // Variables in creation order: b, s, i, j.
    std::vector<VarRef> vars;
    // Inclusive integer range of each variable, in the same order as vars. The spin's range
    // includes 0, which both the point choice and the enumeration skip.
    std::vector<std::pair<int, int>> domains;
};

RandomModel random_model(std::mt19937& rng, Sense sense) {
    // Sense is passed in so trials cover both minimization and maximization.
    RandomModel m{Model("random", sense), {}, {}};
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    m.vars.push_back(m.model.add_var("b", Vtype::Binary));
    m.domains.emplace_back(0, 1);
    m.vars.push_back(m.model.add_var("s", Vtype::Spin));  // always second
    m.domains.emplace_back(-1, 1);
    for (const char* name : {"i", "j"}) {
        // Lower bounds in [-2, 1] and widths of 1 to 3 keep each integer's domain small enough to
        // enumerate.
        const int lower = pick(-2, 1);
        const int upper = lower + pick(1, 3);
        m.vars.push_back(
            m.model.add_var(name, Vtype::Integer, LazyBounds{Bound::bounded(lower), Bound::bounded(upper)}));
        m.domains.emplace_back(lower, upper);
    }
    // A point of the domain every constraint holds at.
    std::vector<double> point;
    // The spin variable takes -1 or 1; every other variable takes a value in its range.
    for (std::size_t k = 0; k < m.vars.size(); ++k)
        point.push_back(k == 1 ? (pick(0, 1) ? 1 : -1) : pick(m.domains[k].first, m.domains[k].second));

    Expression& objective = m.model.objective_mut();
    // Each variable gets a linear objective coefficient in [-4, 4].
    for (std::size_t k = 0; k < m.vars.size(); ++k) add_assign(objective, m.vars[k] * double(pick(-4, 4)));
    // One quadratic term, b times i.
    add_assign(objective, m.vars[0] * m.vars[2] * double(pick(-3, 3)));

    for (int c = 0; c < 2; ++c) {
        Expression lhs(m.model.environment());
        double at_point = 0.0;
        for (std::size_t k = 0; k < m.vars.size(); ++k) {
            const int coefficient = pick(-2, 2);
            add_assign(lhs, m.vars[k] * double(coefficient));
            at_point += coefficient * point[k];
        }
        const int kind = pick(0, 2);
        const Comparator comparator = kind == 0 ? Comparator::Eq : kind == 1 ? Comparator::Le : Comparator::Ge;
        // Equality uses no slack; the other comparators get a slack of 0 to 2.
        const double slack = comparator == Comparator::Eq ? 0.0 : double(pick(0, 2));
        // The right side is set from the lhs value at the point, so the point satisfies every
        // constraint. For example, lhs 3 at the point with slack 2 gives lhs <= 5 or lhs >= 1.
        const double rhs = comparator == Comparator::Ge ? at_point - slack : at_point + slack;
        m.model.constraints_mut().add_constraint(Constraint(std::move(lhs), comparator, rhs, "c" + std::to_string(c)));
    }
    return m;
}

// Exact comparisons are used because every coefficient and value is an integer.
bool holds(const Model& model, std::span<const double> dense) {
    for (const auto& entry : model.constraints()) {
        const double value = evaluate_sample_quick(entry.constraint.lhs(), dense);
        const double rhs = entry.constraint.rhs();
        switch (entry.constraint.comparator()) {
        case Comparator::Eq:
            if (value != rhs) return false;
            break;
        case Comparator::Le:
            if (value > rhs) return false;
            break;
        case Comparator::Ge:
            if (value < rhs) return false;
            break;
        }
    }
    return true;
}

// The best feasible objective value, by enumeration of every domain.
double brute_force(const RandomModel& m) {
    // Values are indexed by variable id, the layout evaluate_sample_quick reads.
    std::vector<double> dense(m.model.environment().len(), 0.0);
    // The start is the worst value for the sense, so the first feasible point always replaces it.
    double best = m.model.sense() == Sense::Min ? std::numeric_limits<double>::infinity()
                                                : -std::numeric_limits<double>::infinity();
    // Assigns variable k in each value of its range and recurses. A full assignment is scored only
    // when every constraint holds.
    std::function<void(std::size_t)> walk = [&](std::size_t k) {
        if (k == m.vars.size()) {
            if (!holds(m.model, dense)) return;
            const double value = evaluate_sample_quick(m.model.objective(), dense);
            best = m.model.sense() == Sense::Min ? std::min(best, value) : std::max(best, value);
            return;
        }
        const auto [lo, hi] = m.domains[k];
        for (int v = lo; v <= hi; ++v) {
            if (k == 1 && v == 0) continue;  // the spin variable
            dense[m.vars[k].id()] = v;
            walk(k + 1);
        }
    };
    walk(0);
    return best;
}

// The best assignment of an unconstrained binary model, as a one-row solution.
Solution minimise_by_enumeration(const Model& model) {
    // Bit k of the counter is the value of binaries[k]; the expectation keeps the 2^n enumeration
    // at 22 variables or fewer.
    const std::vector<VarRef> binaries = model.environment().vars();
    // The dense vector is sized by the last variable's id plus one.
    std::vector<double> dense(binaries.empty() ? 0 : binaries.back().id() + 1, 0.0);
    EXPECT_LE(binaries.size(), 22u);
    double best = std::numeric_limits<double>::infinity();
    std::uint64_t best_bits = 0;
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << binaries.size()); ++bits) {
        for (std::size_t k = 0; k < binaries.size(); ++k) dense[binaries[k].id()] = double((bits >> k) & 1u);
        const double value = evaluate_sample_quick(model.objective(), dense);
        // The strict comparison keeps the first assignment among ties.
        if (value < best) {
            best = value;
            best_bits = bits;
        }
    }
    Solution solution;
    for (std::size_t k = 0; k < binaries.size(); ++k)
        solution.add_binary(binaries[k].name(), std::vector<double>{double((best_bits >> k) & 1u)});
    // One row with count 1, carrying the enumerated minimum as its objective value.
    solution.counts = {1};
    solution.obj_values = std::vector<double>{best};
    return solution;
}

TEST(PredefinedPipelines, UnconstrainedBinaryOptimumMapsBackToTheOptimum) {
    // A fixed seed makes every trial reproducible.
    std::mt19937 rng(20261214);
    for (int trial = 0; trial < 24; ++trial) {
        RandomModel m = random_model(rng, trial % 2 ? Sense::Max : Sense::Min);
        const double optimum = brute_force(m);
        ASSERT_TRUE(std::isfinite(optimum));

        // Penalty scaling 50 is passed to the pipeline's last pass.
        const PassManager manager({Pass(to_unconstrained_binary_pipeline(50.0))});
        IR ir = manager.run(m.model.deep_clone());
        EXPECT_TRUE(ir.model.constraints().empty());
        // The pipeline must leave an unconstrained minimization over binary variables only.
        EXPECT_EQ(ir.model.sense(), Sense::Min);
        for (const VarRef& var : ir.model.environment().vars()) ASSERT_EQ(var.vtype(), Vtype::Binary) << var.name();

        // The binary optimum is mapped back through every recorded pass.
        Solution mapped = manager.backwards(minimise_by_enumeration(ir.model), ir);
        // The result holds exactly the four original variables, in the order shown.
        EXPECT_EQ(mapped.variable_names(), (std::vector<std::string>{"b", "i", "j", "s"})) << trial;
        ASSERT_TRUE(mapped.feasible.has_value());
        EXPECT_TRUE((*mapped.feasible)[0]) << trial;
        EXPECT_EQ(mapped.sense, m.model.sense());
        // The mapped objective must match the brute-force optimum within 1e-9, with the original
        // sense restored.
        EXPECT_NEAR((*mapped.obj_values)[0], optimum, 1e-9) << trial;
    }
}

}  // namespace
}  // namespace vexa
