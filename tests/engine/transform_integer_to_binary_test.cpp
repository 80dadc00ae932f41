/*
 * Tests the pass that replaces each bounded integer variable with binary variables. The tests
 * cover the weights chosen for a range, the rewritten objective, the recorded maps, the bounds
 * that are refused, and how backwards rebuilds integer columns from binary samples. An integer x
 * in [l, u] becomes l plus a weighted sum of binaries x_b0, x_b1, and so on, with weights from
 * binary_encoding(u - l). The pass records the weights in a varmap and l in an offsetmap, and
 * backwards reads that record from the cache under "integer-to-binary".
 */
#include <gtest/gtest.h>

#include "engine/core/ops.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/transform/integer_to_binary.hpp"

namespace vexa {
namespace {

// The objective is x alone, so the rewritten objective shows x's encoding and offset directly.
Model with_integer(const char* name, std::optional<Bound> lower, std::optional<Bound> upper) {
    Model model;
    VarRef x = model.add_var(name, Vtype::Integer, LazyBounds{lower, upper});
    add_assign(model.objective_mut(), x * 1.0);
    return model;
}

// Returns the displayed text of a VexaModelError thrown by body, or "no error" when nothing
// throws.
std::string error_text(const std::function<void()>& body) {
    try {
        body();
    } catch (const VexaModelError& error) {
        return error.display();
    }
    return "no error";
}

TEST(IntegerToBinary, WeightsReachEveryValueOfTheRange) {
    // The expected weights are powers of two while their sum stays within the range, then one last
    // weight that brings the sum up to the range. For 10, 1 + 2 + 4 = 7 and the last weight is 3;
    // for 8 it is 1; for 7 the powers already reach it, so there is no extra weight.
    const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>> cases = {
        {1, {1}}, {2, {1, 1}}, {4, {1, 2, 1}}, {7, {1, 2, 4}}, {10, {1, 2, 4, 3}}, {8, {1, 2, 4, 1}},
    };
    for (const auto& [range, weights] : cases) EXPECT_EQ(binary_encoding(range), weights) << range;
    // Every subset sum lies in [0, R] and every value of it is reached.
    for (std::uint64_t range = 1; range <= 40; ++range) {
        const auto weights = binary_encoding(range);
        std::vector<bool> reached(range + 1, false);
        // Bit i of subset selects weight i.
        for (std::uint64_t subset = 0; subset < (std::uint64_t{1} << weights.size()); ++subset) {
            std::uint64_t sum = 0;
            for (std::size_t i = 0; i < weights.size(); ++i)
                if ((subset >> i) & 1u) sum += weights[i];
            // No subset may overshoot the range, so every encoding decodes to a value within the
            // bounds.
            ASSERT_LE(sum, range);
            reached[sum] = true;
        }
        // All range + 1 values from 0 to range must be reached.
        EXPECT_EQ(std::count(reached.begin(), reached.end(), true), static_cast<long>(range + 1)) << range;
    }
}

TEST(IntegerToBinary, EncodesEachIntegerVariableFromItsLowerBound) {
    struct Case {
        double lower, upper;
        std::string objective;
        std::vector<std::pair<std::string, std::uint64_t>> weights;
    };
    // Each case gives the bounds, the objective text and the weight of each new binary. The offset
    // is the lower bound, so [5, 12] encodes the range 7 with weights 1, 2, 4 and adds 5 to the
    // objective.
    const std::vector<Case> cases = {
        {0, 1, "x_b0", {{"x_b0", 1}}},
        {0, 10, "x_b0 + 2 x_b1 + 4 x_b2 + 3 x_b3", {{"x_b0", 1}, {"x_b1", 2}, {"x_b2", 4}, {"x_b3", 3}}},
        {5, 12, "x_b0 + 2 x_b1 + 4 x_b2 + 5", {{"x_b0", 1}, {"x_b1", 2}, {"x_b2", 4}}},
        // Slack variables of the pipelines have negative lower bounds.
        {-3, 4, "x_b0 + 2 x_b1 + 4 x_b2 - 3", {{"x_b0", 1}, {"x_b1", 2}, {"x_b2", 4}}},
        // A fixed variable becomes its value, with an empty encoding.
        {-7, -7, "-7", {}},
    };
    for (const Case& c : cases) {
        Model model = with_integer("x", Bound::bounded(c.lower), Bound::bounded(c.upper));
        // The pass consumes the model and returns the rewritten model, its analysis record and the
        // action taken.
        TransformationOutcome outcome = IntegerToBinaryPass().run(std::move(model), AnalysisCache());
        EXPECT_EQ(outcome.action, ActionType::DidTransform);
        EXPECT_EQ(format_expression(outcome.model.objective()), c.objective);
        // The integer variable itself is removed from the environment.
        EXPECT_FALSE(outcome.model.environment().contains("x"));
        const auto& record = std::get<IntegerToBinaryInfo>(*outcome.analysis);
        EXPECT_EQ(record.varmap.find("x")->entries(), c.weights);
        // The offset is the lower bound stored as a signed integer.
        EXPECT_EQ(*record.offsetmap.find("x"), static_cast<std::int64_t>(c.lower));
    }
}

TEST(IntegerToBinary, EveryIntegerOfTheEnvironmentUsedOrNot) {
    // An integer that no expression uses is still encoded, and binary variables are left alone, so
    // the varmap holds x and unused.
    Model model = with_integer("x", Bound::bounded(0), Bound::bounded(3));
    model.add_var("unused", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(1)});
    model.add_var("b", Vtype::Binary);
    TransformationOutcome outcome = IntegerToBinaryPass().run(std::move(model), AnalysisCache());
    const ArcEnv& env = outcome.model.environment();
    EXPECT_FALSE(env.contains("unused"));
    EXPECT_TRUE(env.contains("unused_b0"));
    EXPECT_TRUE(env.contains("b"));
    EXPECT_EQ(std::get<IntegerToBinaryInfo>(*outcome.analysis).varmap.size(), 2u);

    // With no integers the pass reports DidNothing, records no analysis and leaves the objective
    // as it was.
    Model no_integers;
    add_assign(no_integers.objective_mut(), no_integers.add_var("b", Vtype::Binary) * 2.0);
    TransformationOutcome nothing = IntegerToBinaryPass().run(std::move(no_integers), AnalysisCache());
    EXPECT_EQ(nothing.action, ActionType::DidNothing);
    EXPECT_FALSE(nothing.analysis.has_value());
    EXPECT_EQ(format_expression(nothing.model.objective()), "2 b");
}

TEST(IntegerToBinary, RefusedBounds) {
    const Bound none = Bound::unbounded();
    const double huge = 9007199254740992.0;  // 2^53
    struct Case {
        std::optional<Bound> lower, upper;
        std::string message;
    };
    // Each case gives bounds the pass rejects and the message it reports. A range of 2^53 or more
    // is refused even when each bound alone is smaller in size, as with -2^53 to 2^53. An upper
    // bound of 1e19 lies beyond the signed 64-bit range.
    const std::vector<Case> cases = {
        {Bound::bounded(0), none, "Integer variable 'x' cannot be unbounded at upper for this pass."},
        {none, Bound::bounded(0), "Integer variable 'x' cannot be unbounded at lower for this pass."},
        {none, none, "Integer variable 'x' cannot be unbounded at lower and upper for this pass."},
        {Bound::bounded(3), Bound::bounded(2), "Integer variable 'x' has a lower bound above its upper bound."},
        {Bound::bounded(0), Bound::bounded(huge),
         "Integer variable 'x' has a range of 2^53 or more, too large for this pass."},
        {Bound::bounded(-huge), Bound::bounded(huge),
         "Integer variable 'x' has a range of 2^53 or more, too large for this pass."},
        {Bound::bounded(0), Bound::bounded(1e19),
         "Integer variable 'x' has a bound outside the signed 64-bit range for this pass."},
    };
    for (const Case& c : cases) {
        Model model = with_integer("x", c.lower, c.upper);
        // The message arrives quoted inside the internal error text.
        EXPECT_EQ(error_text([&] { IntegerToBinaryPass().run(std::move(model), AnalysisCache()); }),
                  "internal VexaModel error: '" + c.message + "'");
    }
    // A binary already named x_b0 collides with the first name the encoding would create; this
    // error is reported without the internal wrapper.
    Model taken = with_integer("x", Bound::bounded(0), Bound::bounded(3));
    taken.add_var("x_b0", Vtype::Binary);
    EXPECT_EQ(error_text([&] { IntegerToBinaryPass().run(std::move(taken), AnalysisCache()); }),
              "variable exists: x_b0");
}

TEST(IntegerToBinary, BackwardsRebuildsTheIntegerColumns) {
    // x in [-2, 8] has range 10, so it becomes x_b0 to x_b3 with weights 1, 2, 4, 3 and offset -2.
    Model model = with_integer("x", Bound::bounded(-2), Bound::bounded(8));
    TransformationOutcome outcome = IntegerToBinaryPass().run(std::move(model), AnalysisCache());
    AnalysisCache cache;
    // backwards finds the record only under the pass's name "integer-to-binary".
    cache.insert("integer-to-binary", *outcome.analysis);

    Solution solution;
    // y belongs to no encoding and passes through; the four binary columns supply three rows.
    solution.add_binary("y", std::vector<double>{0, 1, 0});
    solution.add_binary("x_b0", std::vector<double>{1, 0, 1});
    solution.add_binary("x_b1", std::vector<double>{0, 0, 0});
    solution.add_binary("x_b2", std::vector<double>{1, 1, 1});
    solution.add_binary("x_b3", std::vector<double>{1, 0, 1});
    solution.counts = {1, 2, 3};
    Solution mapped = IntegerToBinaryPass().backwards(solution, cache);
    // The binary columns are replaced by one integer column x, placed after y.
    EXPECT_EQ(mapped.variable_names(), (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(mapped.samples.find("x")->kind(), ColumnKind::Integer);
    // -2 + 1 + 4 + 3 = 6 twice, merged; -2 + 4 = 2.
    EXPECT_EQ(mapped.samples.find("x")->values(), (std::vector<double>{6, 2}));
    // Rows one and three both decode to 6, so their counts 1 and 3 merge into 4; row two keeps its
    // count of 2.
    EXPECT_EQ(mapped.counts, (std::vector<std::uint64_t>{4, 2}));

    // Without the record the solution passes unchanged, unmerged.
    EXPECT_EQ(IntegerToBinaryPass().backwards(solution, AnalysisCache()).counts, solution.counts);

    // Removing one of x's binaries makes backwards fail, with the error wrapped under the pass's
    // name.
    Solution lacking = solution;
    lacking.remove_col("x_b2");
    EXPECT_EQ(error_text([&] { IntegerToBinaryPass().backwards(lacking, cache); }),
              "error in Transformation pass 'integer-to-binary': binary variable 'x_b2' of integer variable 'x' is "
              "not contained in sample");
}

}  // namespace
}  // namespace vexa
