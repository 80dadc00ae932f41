/*
 * Tests the passes that work on constraints, together with the analyses they read from the cache.
 * The analyses are min_value, max bias and specs; the passes are LeToEq, ChangeSense, GeToLe and
 * EqualityPenalty. Most tests build a Vars model, run an analysis, and store its record under the
 * name a pass expects. They then run the pass on a deep clone and check the formatted expressions,
 * the records and the error texts. For the passes that have one, backwards is run on a hand-built
 * Solution.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/transform/change_sense.hpp"
#include "engine/transform/equality_penalty.hpp"
#include "engine/transform/ge_to_le.hpp"
#include "engine/transform/le_to_eq.hpp"
#include "engine/transform/max_bias.hpp"
#include "engine/transform/min_value.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {
namespace {

// Returns the display text of a thrown VexaModelError, or "no error" if nothing is thrown; any
// other exception passes through.
std::string error_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const VexaModelError& error) {
        return error.display();
    }
    return "no error";
}

// Binary x, y, z; spin s; integer i in [-2, 3]; unbounded integer u.
struct Vars {
    // Default member initialisers run in declaration order, so model must stay first: every
    // add_var below needs it already built.
    Model model{"m"};
    VarRef x = model.add_var("x", Vtype::Binary);
    VarRef y = model.add_var("y", Vtype::Binary);
    VarRef z = model.add_var("z", Vtype::Binary);
    VarRef s = model.add_var("s", Vtype::Spin);
    // i has explicit bounds [-2, 3]; u has none and is unbounded.
    VarRef i = model.add_var("i", Vtype::Integer, LazyBounds{Bound::bounded(-2), Bound::bounded(3)});
    VarRef u = model.add_var("u", Vtype::Integer);

    void constrain(Expression lhs, Comparator comparator, double rhs, const char* name) {
        model.constraints_mut().add_constraint(Constraint(std::move(lhs), comparator, rhs, name));
    }
};

// Each case gives min_value's expected result. For 2x + 3y - z the least value is at x = y = 0 and
// z = 1, which gives -1. For u, the positive 2u adds nothing and the negative -4 is counted. A NaN
// coefficient adds nothing, so the result stays -0.0.
TEST(MinValue, LeastValueOfEachLeftSide) {
    Vars v;
    const std::vector<std::pair<Expression, double>> cases = {
        {v.x * 2.0 + v.y * 3.0 - v.z, -1.0},
        {v.x * 2.0, -0.0},
        {v.s * 3.0, -3.0},                    // spin: -3 at s = -1
        {v.i * 2.0 - v.x, -5.0},              // -4 at i = -2, -1 at x = 1
        {v.i * -1.0, -3.0},                   // at i = 3
        {v.u * 2.0 - v.u * v.x * 4.0, -4.0},  // unbounded and quadratic: negative coefficients
        {v.x * v.y * v.z * -2.5, -2.5},       // a higher-order term counts once
        {v.x * std::nan(""), -0.0},
    };
    for (const auto& [lhs, least] : cases) {
        const double value = min_value(lhs);
        EXPECT_EQ(value, least) << format_expression(lhs);
        // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(value), std::signbit(least)) << format_expression(lhs);
    }

    v.constrain(v.x - v.y, Comparator::Eq, 0.0, "a");
    v.constrain(v.x + v.y, Comparator::Ge, 1.0, "b");
    // The record is keyed by constraint name in constraint order. "a", x - y, has its least value
    // -1 at y = 1; "b", x + y, has 0. An empty model gives an empty record.
    auto record = std::get<MinConstraintValues>(*MinValueForConstraintAnalysis().run(v.model, AnalysisCache()));
    EXPECT_EQ(record.vals.entries(), (std::vector<std::pair<std::string, double>>{{"a", -1.0}, {"b", 0.0}}));
    EXPECT_TRUE(
        std::get<MinConstraintValues>(*MinValueForConstraintAnalysis().run(Model(), AnalysisCache())).vals.empty());
}

// Stores the analysis record under "min-value-for-constraint", the name LeToEq reads.
AnalysisCache min_values_of(const Model& model) {
    AnalysisCache cache;
    cache.insert("min-value-for-constraint", *MinValueForConstraintAnalysis().run(model, cache));
    return cache;
}

// c1 becomes 2x + 3y - z - slack == 0 with the slack bounded by [least lhs, rhs] = [-1, 4]. c4's
// slack name is taken by a variable, so it falls back, and its lower bound is x's least value,
// -0.0. The Eq and Ge constraints are left as they are.
TEST(LeToEq, EachLessEqualGetsAnIntegerSlack) {
    Vars v;
    v.constrain(v.x * 2.0 + v.y * 3.0 - v.z, Comparator::Le, 4.0, "c1");
    v.constrain(v.x + v.y, Comparator::Eq, 1.0, "c2");
    v.constrain(v.x + v.z, Comparator::Ge, 1.0, "c3");
    v.constrain(v.x * 1.0, Comparator::Le, 1.0, "c4");
    v.model.add_var("slack_c4", Vtype::Binary);
    AnalysisCache cache = min_values_of(v.model);

    TransformationOutcome outcome = LeToEqConstraintsPass().run(v.model.deep_clone(), cache);
    EXPECT_EQ(outcome.action, ActionType::DidTransform);
    const auto& slacks = std::get<SlackNames>(*outcome.analysis).names;
    ASSERT_EQ(slacks.size(), 2u);
    EXPECT_EQ(slacks[0], "slack_c1");
    EXPECT_TRUE(slacks[1].starts_with("slack_c4_"));  // the fallback name
    const ConstraintCollection& constraints = outcome.model.constraints();
    const Constraint& c1 = constraints.get("c1");
    EXPECT_EQ(format_expression(c1.lhs()), "2 x + 3 y - z - slack_c1");
    EXPECT_EQ(c1.comparator(), Comparator::Eq);
    EXPECT_EQ(c1.rhs(), 0.0);
    const Bounds bounds = outcome.model.var("slack_c1").bounds();
    EXPECT_EQ(bounds.lower.value(), -1.0);
    EXPECT_EQ(bounds.upper.value(), 4.0);
    EXPECT_EQ(outcome.model.var(slacks[1]).bounds().lower.value(), 0.0);  // -0.0
    EXPECT_EQ(constraints.get("c2").comparator(), Comparator::Eq);
    EXPECT_EQ(constraints.get("c3").comparator(), Comparator::Ge);

    // Backwards drops exactly the listed slack columns and merges.
    AnalysisCache after;
    after.insert("le-to-eq-constraints", *outcome.analysis);
    Solution solution;
    solution.add_binary("x", std::vector<double>{1, 1});
    solution.add_integer("slack_c1", std::vector<double>{2, 3});
    solution.counts = {1, 1};
    Solution mapped = LeToEqConstraintsPass().backwards(solution, after);
    EXPECT_EQ(mapped.variable_names(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(mapped.counts, (std::vector<std::uint64_t>{2}));
}

// A constraint's name may hold what a variable's may not: the slack's name
// makes each such character '_' (one per character, whatever its UTF-8
// length), a name taken then falls back, and backwards removes what was made.
TEST(LeToEq, SlackNamesFollowTheVariableNameRules) {
    // Each character not allowed in a variable name becomes one '_', whatever its UTF-8 length: Ä
    // gives one, € and the emoji give one each. Parentheses and the comma are kept. "c_1" would
    // get "slack_c_1", which "c-1" already took.
    const std::pair<const char*, const char*> cases[] = {
        {"c1", "slack_c1"},         {"c-1", "slack_c_1"},    {"cap 2", "slack_cap_2"},
        {"x[3]", "slack_x_3_"},     {"\u00c40", "slack__0"}, {"a\u20ac\U0001F600b", "slack_a__b"},
        {"q(1,2)", "slack_q(1,2)"}, {"c_1", "slack_c_1_"},
    };
    Vars v;
    for (const auto& [name, slack] : cases) v.constrain(v.x * 1.0, Comparator::Le, 1.0, name);
    TransformationOutcome outcome = LeToEqConstraintsPass().run(v.model.deep_clone(), min_values_of(v.model));
    const auto& slacks = std::get<SlackNames>(*outcome.analysis).names;
    ASSERT_EQ(slacks.size(), std::size(cases));
    for (std::size_t k = 0; k < slacks.size(); ++k) {
        EXPECT_TRUE(slacks[k].starts_with(cases[k].second)) << slacks[k];
        EXPECT_EQ(format_expression(outcome.model.constraints().get(cases[k].first).lhs()), "x - " + slacks[k]);
    }
    // "c_1" meets the name "c-1" was given: the fallback adds a suffix.
    EXPECT_GT(slacks.back().size(), std::string_view("slack_c_1_").size());
    // Every slack name except the last matches its expected name exactly.
    for (std::size_t k = 0; k + 1 < slacks.size(); ++k) EXPECT_EQ(slacks[k], cases[k].second);

    AnalysisCache after;
    after.insert("le-to-eq-constraints", *outcome.analysis);
    Solution solution;
    solution.add_binary("x", std::vector<double>{1});
    // The solution holds x and every slack column, so backwards must remove all the slacks.
    for (const std::string& slack : slacks) solution.add_integer(slack, std::vector<double>{0});
    solution.counts = {1};
    EXPECT_EQ(LeToEqConstraintsPass().backwards(solution, after).variable_names(), (std::vector<std::string>{"x"}));
}

// Without the min-value record the pass fails as an internal error. A constraint added after the
// analysis ran has no entry, and the pass names it in the error.
TEST(LeToEq, Refusals) {
    Vars v;
    v.constrain(v.x * 1.0, Comparator::Le, 1.0, "c1");
    EXPECT_EQ(error_text([&] { LeToEqConstraintsPass().run(v.model.deep_clone(), AnalysisCache()); }),
              "internal VexaModel error: 'required cache does not exist or is malformed.'");
    AnalysisCache cache = min_values_of(v.model);
    v.constrain(v.y * 1.0, Comparator::Le, 1.0, "late");
    EXPECT_EQ(error_text([&] { LeToEqConstraintsPass().run(v.model.deep_clone(), cache); }),
              "no constraint for key: cache does not contain an entry for constraint 'late'");

    // An integer slack would lose (1, 0) and (0, 1) of 0.5 x + 0.5 y <= 1.
    for (auto [lhs, rhs] : {std::pair{v.x * 0.5 + v.y * 0.5, 1.0}, std::pair{v.x + v.y, 1.5}}) {
        Vars w;
        w.constrain(lhs.deep_clone(w.model.environment()), Comparator::Le, rhs, "frac");
        EXPECT_EQ(error_text([&] { LeToEqConstraintsPass().run(w.model.deep_clone(), min_values_of(w.model)); }),
                  "error in Transformation pass 'le-to-eq-constraints': constraint 'frac' has coefficients or a right "
                  "side that are not whole numbers; an integer slack variable would lose feasible points");
    }

    Model none;
    TransformationOutcome nothing = LeToEqConstraintsPass().run(none, min_values_of(none));
    EXPECT_EQ(nothing.action, ActionType::DidNothing);
}

// Changing Max to Min negates the objective, offset included, and leaves constraints alone. Asking
// for the sense the model already has does nothing.
TEST(ChangeSense, NegatesTheObjectiveAndBackwardsToggles) {
    Vars v;
    add_assign(v.model.objective_mut(), v.x * 2.0 - v.y + 3.0);
    v.constrain(v.x + v.y, Comparator::Le, 1.0, "c");
    v.model.set_sense(Sense::Max);
    TransformationOutcome outcome = ChangeSensePass(Sense::Min).run(v.model.deep_clone(), AnalysisCache());
    EXPECT_EQ(outcome.action, ActionType::DidTransform);
    EXPECT_EQ(outcome.model.sense(), Sense::Min);
    EXPECT_EQ(format_expression(outcome.model.objective()), "-2 x + y - 3");
    EXPECT_EQ(format_expression(outcome.model.constraints().get("c").lhs()), "x + y");
    EXPECT_EQ(ChangeSensePass(Sense::Max).run(v.model.deep_clone(), AnalysisCache()).action, ActionType::DidNothing);

    Model zero;
    zero.set_sense(Sense::Max);
    // A zero offset is negated to -0.0.
    EXPECT_TRUE(std::signbit(ChangeSensePass(Sense::Min).run(zero, AnalysisCache()).model.objective().offset()));

    // backwards toggles the sense and negates each objective value, so 1.5 becomes -1.5 and 0.0
    // becomes -0.0. Missing obj_values stay missing.
    Solution solution;
    solution.sense = Sense::Max;
    solution.obj_values = std::vector<double>{1.5, 0.0};
    Solution back = ChangeSensePass(Sense::Max).backwards(solution, AnalysisCache());
    EXPECT_EQ(back.sense, Sense::Min);  // toggled whatever the pass's target
    EXPECT_EQ((*back.obj_values)[0], -1.5);
    EXPECT_TRUE(std::signbit((*back.obj_values)[1]));
    solution.obj_values.reset();
    EXPECT_FALSE(ChangeSensePass(Sense::Min).backwards(solution, AnalysisCache()).obj_values.has_value());

    std::string debug;
    ChangeSensePass(Sense::Min).debug(debug);
    EXPECT_EQ(debug, "ChangeSensePass { sense: Min }");
}

// x + 2y >= 4 becomes -x - 2y <= -4, and entries keep their order and keys. The unnamed y >= 0
// gets the right side -0.0. Models with only Le constraints, or none, are left alone.
TEST(GeToLe, NegatesBothSidesInPlace) {
    Vars v;
    v.constrain(v.x + v.y * 2.0, Comparator::Ge, 4.0, "c1");
    v.constrain(v.x * 1.0, Comparator::Le, 1.0, "c2");
    v.model.constraints_mut().add_constraint(Constraint(v.y * 1.0, Comparator::Ge, 0.0));
    TransformationOutcome outcome = GeToLeConstraintsPass().run(v.model.deep_clone(), AnalysisCache());
    EXPECT_EQ(outcome.action, ActionType::DidTransform);
    const auto& entries = outcome.model.constraints().entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].key, "c1");
    EXPECT_EQ(format_expression(entries[0].constraint.lhs()), "-x - 2 y");
    EXPECT_EQ(entries[0].constraint.comparator(), Comparator::Le);
    EXPECT_EQ(entries[0].constraint.rhs(), -4.0);
    EXPECT_EQ(format_expression(entries[1].constraint.lhs()), "x");
    EXPECT_EQ(entries[2].constraint.comparator(), Comparator::Le);
    EXPECT_TRUE(std::signbit(entries[2].constraint.rhs()));

    Vars only_le;
    only_le.constrain(only_le.x * 1.0, Comparator::Le, 1.0, "c");
    EXPECT_EQ(GeToLeConstraintsPass().run(only_le.model, AnalysisCache()).action, ActionType::DidNothing);
    EXPECT_EQ(GeToLeConstraintsPass().run(Model(), AnalysisCache()).action, ActionType::DidNothing);
}

// Runs MaxBiasAnalysis with an empty cache and returns its value.
double max_bias_of(const Model& model) { return std::get<MaxBias>(*MaxBiasAnalysis().run(model, AnalysisCache())).val; }

// Only objective coefficients count, as absolute values. The offset 3 is ignored and so is the
// constraint's 10. The cubic term's 7 counts and the NaN coefficient is skipped. A constant-only
// objective gives 0.
TEST(MaxBias, LargestAbsoluteCoefficientOfTheObjective) {
    Vars v;
    add_assign(v.model.objective_mut(), 3.0 - v.x * 4.0 + v.x * v.y * 2.0);
    EXPECT_EQ(max_bias_of(v.model), 4.0);
    Vars w;
    add_assign(w.model.objective_mut(), w.x * 1.0);
    w.constrain(w.x * 10.0, Comparator::Le, 5.0, "c");
    EXPECT_EQ(max_bias_of(w.model), 1.0);
    Vars cubic;
    add_assign(cubic.model.objective_mut(), cubic.x * cubic.y * cubic.z * -7.0 + cubic.x * std::nan(""));
    EXPECT_EQ(max_bias_of(cubic.model), 7.0);
    Model constant;
    add_assign(constant.objective_mut(), 5.0);
    EXPECT_EQ(max_bias_of(constant), 0.0);
}

// Over binaries x^2 = x. With recorded bias 2 and factor 3, the weight is 6: x + 2y + 6(2xy - x -
// y + 1) = 12xy - 5x - 4y + 6. With a recorded 0.0, the weight is 3.
TEST(EqualityPenalty, MovesEqualitiesIntoTheObjective) {
    for (double recorded : {2.0, 0.0}) {
        Vars v;
        add_assign(v.model.objective_mut(), v.x + v.y * 2.0);
        v.constrain(v.x + v.y, Comparator::Eq, 1.0, "c");
        AnalysisCache cache;
        cache.insert("max-bias", MaxBias{recorded});
        TransformationOutcome outcome = EqualityConstraintsToQuadraticPenalty(3.0).run(v.model.deep_clone(), cache);
        EXPECT_EQ(outcome.action, ActionType::DidTransform);
        EXPECT_TRUE(outcome.model.constraints().empty());
        // weight (x + y - 1)^2 = weight (2 x y - x - y + 1) over binaries.
        EXPECT_EQ(format_expression(outcome.model.objective()),
                  recorded == 2.0 ? "12 x y - 5 x - 4 y + 6" : "6 x y - 2 x - y + 3");
    }

    Vars v;
    v.constrain(v.x * 1.0, Comparator::Eq, 1.0, "c1");
    v.constrain(v.y * 1.0, Comparator::Le, 2.0, "c2");
    AnalysisCache cache;
    cache.insert("max-bias", MaxBias{1.0});
    // A Le constraint left in the model is refused.
    EXPECT_EQ(error_text([&] { EqualityConstraintsToQuadraticPenalty(1.0).run(v.model.deep_clone(), cache); }),
              "internal VexaModel error: 'cannot move inequality constraints to objective. Transform inequality "
              "constraints to equality constraints using the 'GeToLeConstraintsPass' and the 'LeToEqConstraintsPass' "
              "first.'");
    // An empty model with the max-bias record does nothing. Without the record the same empty
    // model fails, so the cache check comes before the nothing-to-do check.
    EXPECT_EQ(EqualityConstraintsToQuadraticPenalty(1.0).run(Model(), cache).action, ActionType::DidNothing);
    for (const AnalysisCache& wrong : {AnalysisCache(), min_values_of(Model())})
        EXPECT_EQ(error_text([&] { EqualityConstraintsToQuadraticPenalty(1.0).run(Model(), wrong); }),
                  "internal VexaModel error: 'expected cache entry 'max-bias' missing, requires 'MaxBiasAnalysis' to "
                  "be executed first.'");
}

// The penalties of many constraints sum into the objective as adding them
// one after another does, bit for bit: real variables keep every square and
// product, coefficients of very different sizes make each pair's sum depend
// on its order, and constraints with a product (whose penalties have terms
// of degree four) come between the others.
TEST(EqualityPenalty, PenaltiesSumAsAddedOneAfterAnother) {
    // Real variables keep x^2 as a square instead of reducing it, so every square and product
    // survives into the objective.
    for (const bool quadratic_objective : {false, true}) {
        Model model("m");
        std::vector<VarRef> vars;
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) vars.push_back(model.add_var(name, Vtype::Real));
        add_assign(model.objective_mut(), vars[0] * 2.0 + vars[1]);
        if (quadratic_objective) {
            // at creates the pair (c, d) held at 0.0 in the objective.
            model.objective_mut().ensure_quadratic().at(vars[2].id(), vars[3].id());  // a pair held at 0.0
            model.objective_mut().ensure_quadratic().add(vars[0].id(), vars[4].id(), 0.5);
        }
        std::mt19937 rng(5);
        std::uniform_int_distribution<std::size_t> pick(0, vars.size() - 1);
        std::uniform_real_distribution<double> coefficient(-1.0, 1.0);
        for (int k = 0; k < 40; ++k) {
            Expression lhs(model.environment());
            for (int t = 0; t < 3; ++t)
                add_assign(lhs, vars[pick(rng)] * (coefficient(rng) * (t == 0 ? 1e8 : t == 1 ? 1.0 : 1e-8)));
            // For k = 5, 13, 21, 29, 37 a product term is added, so its squared penalty reaches
            // degree four.
            if (k % 8 == 5) add_assign(lhs, vars[pick(rng)] * vars[pick(rng)] * (coefficient(rng) * 1e4));
            model.constraints_mut().add_constraint(Constraint(std::move(lhs), Comparator::Eq, coefficient(rng)));
        }
        AnalysisCache cache;
        cache.insert("max-bias", MaxBias{2.0});

        // The expected objective adds each constraint's (lhs - rhs)^2 times max bias 2 times
        // factor 1.5, in constraint order.
        Expression expected = model.objective();
        for (const auto& entry : model.constraints()) {
            Expression penalty = entry.constraint.lhs() - entry.constraint.rhs();
            pow_assign(penalty, 2);
            mul_assign(penalty, 2.0 * 1.5);
            add_assign(expected, std::move(penalty));
        }
        TransformationOutcome outcome = EqualityConstraintsToQuadraticPenalty(1.5).run(model.deep_clone(), cache);
        // The result is cloned onto the original environment so identical can compare it with
        // expected, which was built there.
        EXPECT_TRUE(outcome.model.objective().deep_clone(model.environment()).identical(expected));
    }
}

// The recorded specs count only what the model uses. Max degree is 2, from x*y. Max number of
// variables is 3: x, y and i are used, while z, s and u are not.
TEST(SpecsAnalyses, RecordedAndChecked) {
    Vars v;
    add_assign(v.model.objective_mut(), v.x * v.y + v.i * 1.0);
    v.constrain(v.x + v.y, Comparator::Le, 1.0, "c1");
    v.constrain(v.x - v.y, Comparator::Eq, 0.0, "c2");
    const Specs recorded = std::get<Specs>(*SpecsAnalysis().run(v.model, AnalysisCache()));
    EXPECT_EQ(*recorded.constraints, (CtypeSet{Ctype::Equality, Ctype::LessEqual}));
    EXPECT_EQ(*recorded.max_degree, 2u);
    EXPECT_EQ(*recorded.max_num_variables, 3u);

    Specs required;
    required.vtypes = to_enumset(std::vector<Vtype>{Vtype::Binary, Vtype::Spin, Vtype::Integer});
    required.max_constraint_degree = 1;
    const CheckModelSpecsAnalysis check(required);
    // The check returns no record when the model passes, and an empty Specs accepts any model.
    EXPECT_FALSE(check.run(v.model, AnalysisCache()).has_value());
    EXPECT_FALSE(CheckModelSpecsAnalysis(Specs{}).run(v.model, AnalysisCache()).has_value());

    Model unused_real = v.model.deep_clone();
    unused_real.add_var("r", Vtype::Real);
    // A declared but unused Real variable does not break the vtypes requirement.
    EXPECT_NO_THROW(check.run(unused_real, AnalysisCache()));
    // The refusal names every requirement that failed.
    const std::string refused = "error in Analysis pass 'check-specs': model specs do not match the requirements: ";
    Model real = v.model.deep_clone();
    add_assign(real.objective_mut(), real.add_var("r", Vtype::Real) * 1.0);
    EXPECT_EQ(error_text([&] { check.run(real, AnalysisCache()); }),
              refused + "variable types present but not allowed: Real (allowed: Binary | Spin | Integer)");
    Model quadratic = v.model.deep_clone();
    quadratic.constraints_mut().add_constraint(
        Constraint(quadratic.var("x") * quadratic.var("y"), Comparator::Le, 1.0, "q"));
    EXPECT_EQ(error_text([&] { check.run(quadratic, AnalysisCache()); }),
              refused + "constraint degree 2 exceeds the allowed 1");
    Specs minimise;
    minimise.sense = Sense::Min;
    Model maximised = v.model.deep_clone();
    maximised.set_sense(Sense::Max);
    EXPECT_EQ(error_text([&] { CheckModelSpecsAnalysis(minimise).run(maximised, AnalysisCache()); }),
              refused + "sense Maximize, required Minimize");
    Specs strict;
    strict.constraints = CtypeSet{Ctype::Equality};
    strict.max_degree = 0;
    strict.max_num_variables = 1;
    // Every failed requirement is listed, joined by "; ", in the order constraint types, objective
    // degree, number of variables.
    EXPECT_EQ(error_text([&] { CheckModelSpecsAnalysis(strict).run(quadratic, AnalysisCache()); }),
              refused +
                  "constraint types present but not allowed: LessEqual (allowed: Equality); objective degree 2 "
                  "exceeds the allowed 0; number of variables 3 exceeds the allowed 1");

    std::string debug;
    check.debug(debug);
    // Fields that are not set print as None, and set fields print as Some(...).
    EXPECT_EQ(debug,
              "CheckModelSpecsAnalysis { specs: Specs { sense: None, vtypes: Some(EnumSet(Binary | Spin | Integer)), "
              "constraints: None, max_degree: None, max_constraint_degree: Some(1), max_num_variables: None } }");
}

}  // namespace
}  // namespace vexa
