/*
 * Tests BinarySpinPass, which replaces every variable of the source type with one of the target
 * type. It rewrites the objective and constraints, and it records the name mapping as
 * BinarySpinInfo in the outcome's analysis. backwards then reads that record from a cache to turn
 * solution columns back. The tests cover the substitution arithmetic, the handling of names,
 * inverted partners, the targets it refuses, and backwards with and without a record.
 */
#include <gtest/gtest.h>

#include "engine/core/ops.hpp"
#include "engine/hashing/sqids.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/transform/binary_spin.hpp"

namespace vexa {
namespace {

// Runs the pass on a model it owns, with an empty cache.
TransformationOutcome convert(Model model, Vtype target, std::optional<std::string> prefix = std::nullopt) {
    return BinarySpinPass(target, std::move(prefix)).run(std::move(model), AnalysisCache());
}

TEST(BinarySpin, ReplacesEveryVariableOfTheSourceType) {
    Model spins;
    VarRef s1 = spins.add_var("s1", Vtype::Spin);
    VarRef s2 = spins.add_var("s2", Vtype::Spin);
    add_assign(spins.objective_mut(), s1 * 3.0);
    add_assign(spins.objective_mut(), s1 * s2);
    spins.constraints_mut().add_constraint(Constraint(s1 + s2, Comparator::Le, 0.0, "c"));
    TransformationOutcome to_binary = convert(std::move(spins), Vtype::Binary);
    EXPECT_EQ(to_binary.action, ActionType::DidTransform);
    // 3 (1 - 2a) + (1 - 2a)(1 - 2b), a binary variable times itself being itself.
    EXPECT_EQ(format_expression(to_binary.model.objective()), "4 x_s1 x_s2 - 8 x_s1 - 2 x_s2 + 4");
    // s1 + s2 becomes (1 - 2a) + (1 - 2b) = -2a - 2b + 2.
    EXPECT_EQ(format_expression(to_binary.model.constraints().get("c").lhs()), "-2 x_s1 - 2 x_s2 + 2");
    EXPECT_FALSE(to_binary.model.environment().contains("s1"));
    const auto& record = std::get<BinarySpinInfo>(*to_binary.analysis);
    EXPECT_EQ(record.map.entries(), (std::vector<std::pair<std::string, std::string>>{{"s1", "x_s1"}, {"s2", "x_s2"}}));
    EXPECT_EQ(record.old_vtype, Vtype::Spin);
    EXPECT_EQ(record.new_vtype, Vtype::Binary);

    Model binaries;
    VarRef b = binaries.add_var("b", Vtype::Binary);
    VarRef t = binaries.add_var("t", Vtype::Spin);
    add_assign(binaries.objective_mut(), b * 1.0);
    add_assign(binaries.objective_mut(), t * 1.0);
    TransformationOutcome to_spin = convert(std::move(binaries), Vtype::Spin);
    // b becomes (1 - s)/2 = 0.5 - 0.5 s. The spin t is not the source type and stays as it is.
    EXPECT_EQ(format_expression(to_spin.model.objective()), "t - 0.5 s_b + 0.5");
    EXPECT_EQ(to_spin.model.environment().vtype_of("s_b"), Vtype::Spin);

    Model prefixed;
    add_assign(prefixed.objective_mut(), prefixed.add_var("t", Vtype::Spin) * 1.0);
    EXPECT_TRUE(convert(prefixed.deep_clone(), Vtype::Binary, "q").model.environment().contains("q_t"));
    // A prefix holding characters a variable's name may not: each becomes '_'.
    EXPECT_TRUE(convert(std::move(prefixed), Vtype::Binary, "q-\u00e9").model.environment().contains("q___t"));
}

TEST(BinarySpin, InvertedPartnerFollowsItsBinary) {
    Model model;
    VarRef x = model.add_var("x", Vtype::Binary);
    VarRef not_x = model.environment().invert(x);
    add_assign(model.objective_mut(), x * 2.0);
    add_assign(model.objective_mut(), not_x * 4.0);
    TransformationOutcome outcome = convert(std::move(model), Vtype::Spin);
    // 2 (1 - s) / 2 + 4 (1 + s) / 2.
    EXPECT_EQ(format_expression(outcome.model.objective()), "s_x + 3");
    EXPECT_FALSE(outcome.model.environment().contains("x"));
    EXPECT_FALSE(outcome.model.environment().contains("~x"));
}

TEST(BinarySpin, NothingToDoAndUnsupportedTargets) {
    Model model;
    add_assign(model.objective_mut(), model.add_var("i", Vtype::Integer) * 1.0);
    // No variable has the source type here, so the pass does nothing and records no analysis.
    TransformationOutcome outcome = convert(model.deep_clone(), Vtype::Binary);
    EXPECT_EQ(outcome.action, ActionType::DidNothing);
    EXPECT_FALSE(outcome.analysis.has_value());

    // Each unsupported target throws a TransformationPass error, and the model passed in still
    // holds its one variable afterwards.
    for (Vtype target : {Vtype::Integer, Vtype::Real, Vtype::InvertedBinary}) {
        Model copy = model.deep_clone();
        try {
            convert(copy, target);
            ADD_FAILURE() << "no error";
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::TransformationPass);
            EXPECT_EQ(error.message(), "Vtype '" + std::string(to_string(target)) + "' not supported.");
        }
        EXPECT_EQ(copy.environment().len(), 1u);
    }
    EXPECT_THROW(binary_spin_info(Vtype::Real), VexaModelError);
}

// Because "x_s1" is taken, the new name is "x_s1_" followed by the sqids encoding of s1's id.
TEST(BinarySpin, TakenNameGetsTheShortIdOfTheOldVariable) {
    Model model;
    VarRef s1 = model.add_var("s1", Vtype::Spin);
    model.add_var("x_s1", Vtype::Binary);
    add_assign(model.objective_mut(), s1 * 1.0);
    TransformationOutcome outcome = convert(std::move(model), Vtype::Binary);
    const std::uint64_t id[1] = {s1.id()};
    const std::string expected = "x_s1_" + sqids_encode(id);
    EXPECT_EQ(*std::get<BinarySpinInfo>(*outcome.analysis).map.find("s1"), expected);
    EXPECT_TRUE(outcome.model.environment().contains(expected));
}

// backwards reads the mapping stored under "binary-spin". Binary x_s1 values {0, 1} become spin s1
// values {1, -1}, that is s = 1 - 2x. The mapped x_s2 has no column, so nothing is added for it,
// and r passes through unchanged.
TEST(BinarySpin, BackwardsConvertsTheColumns) {
    AnalysisCache cache;
    cache.insert("binary-spin", BinarySpinInfo{{}, Vtype::Spin, Vtype::Binary});
    std::get<BinarySpinInfo>(*cache.get_mut("binary-spin")).map.insert_or_assign("s1", "x_s1");
    std::get<BinarySpinInfo>(*cache.get_mut("binary-spin")).map.insert_or_assign("s2", "x_s2");

    Solution solution;
    solution.add_binary("x_s1", std::vector<double>{0, 1});
    solution.add_real("r", {0.5, 1.5});
    solution.counts = {1, 1};
    Solution mapped = BinarySpinPass(Vtype::Binary).backwards(solution, cache);
    EXPECT_EQ(mapped.variable_names(), (std::vector<std::string>{"r", "s1"}));  // x_s2 absent: nothing added
    EXPECT_EQ(mapped.samples.find("s1")->kind(), ColumnKind::Spin);
    EXPECT_EQ(mapped.samples.find("s1")->values(), (std::vector<double>{1, -1}));

    AnalysisCache to_spin;
    to_spin.insert("binary-spin", BinarySpinInfo{{}, Vtype::Binary, Vtype::Spin});
    std::get<BinarySpinInfo>(*to_spin.get_mut("binary-spin")).map.insert_or_assign("b", "s_b");
    Solution spins;
    spins.add_spin("s_b", std::vector<double>{1, -1});
    spins.counts = {1, 1};
    Solution back = BinarySpinPass(Vtype::Spin).backwards(spins, to_spin);
    EXPECT_EQ(back.variable_names(), (std::vector<std::string>{"b"}));
    // From spin back to binary, b = (1 - s)/2 turns {1, -1} into {0, 1}.
    EXPECT_EQ(back.samples.find("b")->values(), (std::vector<double>{0, 1}));

    // Without a "binary-spin" record, backwards returns the solution's columns unchanged.
    EXPECT_EQ(BinarySpinPass(Vtype::Binary).backwards(solution, AnalysisCache()).variable_names(),
              solution.variable_names());
}

}  // namespace
}  // namespace vexa
