/*
 * Covers four paths: reading a square matrix into an objective (qubo_objective), writing an
 * objective out as a QuboForm (qubo_form), the Qubo and Bqm translators, and the printed names of
 * TranslationTarget. Helpers flatten an expression into (ids, bias) items in the order
 * for_each_item visits them, list an environment's variable names, and read a matrix into a fresh
 * default environment. Energy checks evaluate the form and the model on sample assignments and
 * require exact equality. That proves the matrix layout, the halving of pairs and the folding of
 * inverted binaries agree with the model.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/translate/bqm.hpp"
#include "engine/translate/qubo.hpp"
#include "engine/translate/target.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/test_names.hpp"
#include "tests/engine/translate_arrays_support.hpp"

namespace vexa {
namespace {

using testing_support::energy;
using testing_support::model_energy;
using Items = std::vector<std::pair<std::vector<VarId>, double>>;

// The order of the items is the visiting order, which the expected lists follow: linear terms,
// then pairs, then the constant as an empty id list.
Items items(const Expression& e) {
    Items out;
    e.for_each_item(
        [&](std::span<const VarId> ids, double bias) { out.emplace_back(std::vector(ids.begin(), ids.end()), bias); });
    return out;
}

std::vector<std::string> names_of(const ArcEnv& env) {
    std::vector<std::string> names;
    for (const VarRef& v : env.vars()) names.push_back(v.name());
    return names;
}

// Defaults to Binary with no names given, so the variables are named x_0, x_1 and so on.
Expression read(const std::vector<double>& m, std::size_t n, std::optional<double> offset = std::nullopt,
                Vtype vtype = Vtype::Binary) {
    return qubo_objective(ArcEnv::make_default(), m, n, vtype, offset, std::nullopt);
}

// Traced from m: the diagonal gives 0 → 1 and 2 → -7, and the 0 drops. Pair (0,1) is 2 + -2 = 0
// and drops. Pair (0,2) is 3 + 5 = 8, and pair (1,2) is 4 + 6 = 10.
TEST(QuboMatrix, ReadsDiagonalAsLinearAndSumsBothTrianglesOfEachPair) {
    // 0 on the diagonal gives no linear term; 2 and -2 across give no pair.
    const std::vector<double> m = {1,  2, 3,  //
                                   -2, 0, 4,  //
                                   5,  6, -7};
    const Expression e = read(m, 3, 1.5);
    EXPECT_EQ(items(e), (Items{{{0}, 1}, {{2}, -7}, {{0, 2}, 8}, {{1, 2}, 10}, {{}, 1.5}}));
    EXPECT_EQ(names_of(e.env()), (std::vector<std::string>{"x_0", "x_1", "x_2"}));
    for (const VarRef& v : e.env().vars()) {
        EXPECT_EQ(v.vtype(), Vtype::Binary);
        EXPECT_EQ(v.bounds(), (Bounds{Bound::bounded(0), Bound::bounded(1)}));
    }

    // The transpose has the same diagonal and the same cross sums, so it reads back to the same
    // items.
    const std::vector<double> transposed = {1, -2, 5, 2, 0, 6, 3, 4, -7};
    EXPECT_EQ(items(read(transposed, 3, 1.5)), items(e));
}

TEST(QuboMatrix, ReadsTheGivenTypeNamesAndOnlyTheFirstNSquaredValues) {
    // With n = 2 only the first four values form the matrix [1 0; 0 2]; the two 99s are never
    // read.
    const std::vector<double> m = {1, 0, 0, 2, 99, 99};
    const Expression e =
        qubo_objective(ArcEnv::make_default(), m, 2, Vtype::Spin, std::nullopt, std::vector<std::string>{"a", "b"});
    // With no offset given the offset is 0.0, and no empty-key item appears.
    EXPECT_EQ(items(e), (Items{{{0}, 1}, {{1}, 2}}));
    EXPECT_EQ(e.offset(), 0.0);
    EXPECT_EQ(names_of(e.env()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(e.env().lookup("a").vtype(), Vtype::Spin);
}

TEST(QuboMatrix, EmptyMatrixIsTheOffsetAlone) {
    // n = 0 registers no variables. Written back, the form is empty, with the offset kept and
    // Binary as its type.
    const Expression e = read({}, 0, 2.0);
    EXPECT_EQ(e.env().len(), 0u);
    EXPECT_EQ(items(e), (Items{{{}, 2.0}}));
    const QuboForm form = qubo_form(e, "m");
    EXPECT_EQ(form.n, 0u);
    EXPECT_TRUE(form.matrix.empty());
    EXPECT_TRUE(form.variable_names.empty());
    EXPECT_EQ(form.offset, 2.0);
    EXPECT_EQ(form.vtype, Vtype::Binary);
}

TEST(QuboMatrix, RefusesNamesThatDoNotFit) {
    struct Case {
        std::vector<std::string> names;
        ErrorKind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"a", "b", "c"},
         ErrorKind::VariableNames,
         "number of variable names does not match number of variables: is 3, expected 2"},
        {{"a"},
         ErrorKind::VariableNames,
         "number of variable names does not match number of variables: is 1, expected 2"},
        {{"a", "a"}, ErrorKind::VariableExists, "variable exists: a"},
        {{"a", "1b"},
         ErrorKind::VariableNameInvalid,
         "variable name '1b' invalid: must start with an alphabetic character."},
    };
    const std::vector<double> m(4, 1.0);
    for (const Case& c : cases) {
        const ArcEnv env = ArcEnv::make_default();
        try {
            qubo_objective(env, m, 2, Vtype::Binary, std::nullopt, c.names);
            ADD_FAILURE() << c.message;
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_EQ(error.display(), c.message);
        }
        // Only the count mismatch is checked for leaving the environment empty: the count is
        // refused before any name is registered.
        if (c.kind == ErrorKind::VariableNames) {
            EXPECT_EQ(env.len(), 0u) << c.message;
        }
    }
}

// 3 values are too few for a 2 × 2 matrix, and n = 2^33 squared exceeds a 64-bit size. Both raise
// InternalFault rather than a model error, before anything is registered.
TEST(QuboMatrix, TooFewValuesOrOverflowingSizeIsAFaultBeforeAnyRegistration) {
    const ArcEnv env = ArcEnv::make_default();
    const std::vector<double> m(3, 1.0);
    EXPECT_THROW(qubo_objective(env, m, 2, Vtype::Binary, std::nullopt, std::nullopt), InternalFault);
    EXPECT_THROW(qubo_objective(env, m, std::size_t{1} << 33, Vtype::Binary, std::nullopt, std::nullopt),
                 InternalFault);
    EXPECT_EQ(env.len(), 0u);
}

// n counts every variable in the environment, including the unused Real r, which gets a zero row
// and column. The matrix is row-major, with x0's bias 2 on the diagonal and the pair bias 3 split
// into 1.5 in cells (0,1) and (1,0).
TEST(QuboForm, WritesLinearOnTheDiagonalAndHalfOfEachPairInBothCells) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef x0 = env.insert("x0", Vtype::Binary);
    const VarRef x1 = env.insert("x1", Vtype::Binary);
    // A variable of another type that the objective does not use gets zeros.
    env.insert("r", Vtype::Real);
    Expression e = x0 * x1 * 3.0;
    add_assign(e, x0 * 2.0);
    add_assign(e, 5.0);
    const QuboForm form = qubo_form(e, "model");
    EXPECT_EQ(form.name, "model");
    EXPECT_EQ(form.n, 3u);
    EXPECT_EQ(form.matrix, (std::vector<double>{2.0, 1.5, 0, 1.5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"x0", "x1", "r"}));
    EXPECT_EQ(form.offset, 5.0);
    EXPECT_EQ(form.vtype, Vtype::Binary);
}

// The pair sums of m are (0,1) 2+4=6, (0,2) 3+7=10 and (1,2) 6+8=14. Written back, each sum is
// halved into both cells (3, 5, 7) while the diagonal stays as read.
TEST(QuboForm, BackFromAMatrixGivesItsDiagonalAndSymmetricHalves) {
    const std::vector<double> m = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const Expression e =
        qubo_objective(ArcEnv::make_default(), m, 3, Vtype::Spin, 1.5, std::vector<std::string>{"a", "b", "c"});
    const QuboForm form = qubo_form(e, "q");
    EXPECT_EQ(form.matrix, (std::vector<double>{1, 3, 5, 3, 5, 7, 5, 7, 9}));
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(form.offset, 1.5);
    EXPECT_EQ(form.vtype, Vtype::Spin);
}

// Mixed types are reported before the type itself is judged. A single type other than binary or
// spin gets the second message. Both cases carry the Vtype kind.
TEST(QuboForm, RefusesMixedOrNonBinaryTypes) {
    struct Case {
        std::vector<Vtype> vtypes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{Vtype::Binary, Vtype::Spin}, "unexpected Vtype: model's variables must be a single vtype"},
        {{Vtype::Integer}, "unexpected Vtype: model's vtype must be binary or spin"},
        {{Vtype::Real, Vtype::Real}, "unexpected Vtype: model's vtype must be binary or spin"},
    };
    for (const Case& c : cases) {
        const ArcEnv env = ArcEnv::make_default();
        Expression e(env);
        for (std::size_t i = 0; i < c.vtypes.size(); ++i)
            add_assign(e, env.insert(testing_support::numbered("v", i), c.vtypes[i]) * 1.0);
        try {
            qubo_form(e, "m");
            ADD_FAILURE() << c.message;
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Vtype);
            EXPECT_EQ(error.display(), c.message);
        }
    }
}

// ~x = 1 - x goes into x's cells and the offset; ~x has no row of its own.
TEST(QuboForm, FoldsInvertedBinariesIntoTheirPartners) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef x = env.insert("x", Vtype::Binary);
    const VarRef y = env.insert("y", Vtype::Binary);
    const VarRef nx = ~x;
    const VarRef ny = ~y;
    Expression e = nx * 2.0;       // 2 - 2x
    add_assign(e, nx * y * 4.0);   // 4y - 4xy
    add_assign(e, nx * ny * 8.0);  // 8 - 8x - 8y + 8xy
    add_assign(e, x * y * 1.0);
    add_assign(e, 0.5);
    const QuboForm form = qubo_form(e, "m");
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(form.n, 2u);
    EXPECT_EQ(form.vtype, Vtype::Binary);
    // Offset 2 + 8 + 0.5 = 10.5. x's linear term is -2 - 8 = -10, and y's is 4 - 8 = -4. The xy
    // bias is -4 + 8 + 1 = 5, halved to 2.5 in each cell.
    EXPECT_EQ(form.offset, 10.5);
    const std::vector<double> expected = {-10, 2.5,  //
                                          2.5, -4};
    EXPECT_EQ(form.matrix, expected);
    std::mt19937_64 rng(1);
    for (const auto& s : testing_support::samples(2, Vtype::Binary, rng)) {
        EXPECT_EQ(energy(form, s), model_energy(e, {"x", "y"}, s));
    }
}

TEST(QuboForm, InvertedBinariesCountAsBinaryForTheTypeCheck) {
    {
        // Only ~x used: it is carried by x, a binary.
        const ArcEnv env = ArcEnv::make_default();
        const VarRef x = env.insert("x", Vtype::Binary);
        EXPECT_EQ(qubo_form(~x * 3.0, "m").vtype, Vtype::Binary);
    }
    {
        // A spin objective with ~x would need x beside the spins.
        const ArcEnv env = ArcEnv::make_default();
        const VarRef x = env.insert("x", Vtype::Binary);
        const VarRef s = env.insert("s", Vtype::Spin);
        Expression e = s * 1.0;
        add_assign(e, ~x * 1.0);
        EXPECT_THROW(qubo_form(e, "m"), VexaModelError);
    }
    {
        // An InvertedBinary without partner is a binary of its own.
        const ArcEnv env = ArcEnv::make_default();
        const VarRef lone = env.insert("lone", Vtype::InvertedBinary);
        const QuboForm form = qubo_form(lone * 3.0, "m");
        EXPECT_EQ(form.vtype, Vtype::Binary);
        EXPECT_EQ(form.matrix, std::vector<double>{3.0});
    }
}

// y was inserted second and is reported by its id 1, not by a name.
TEST(QuboForm, ARemovedVariableInTheObjectiveIsReportedByItsId) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef x = env.insert("x", Vtype::Binary);
    const VarRef y = env.insert("y", Vtype::Binary);
    Expression e = x * y * 1.0;
    env.remove(y);
    try {
        qubo_form(e, "m");
        ADD_FAILURE();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(), "variable does not exist: 1");
    }
}

TEST(QuboForm, EnergiesEqualTheModelsOnRandomBinaryAndSpinModels) {
    std::mt19937_64 rng(12);
    for (Vtype vtype : {Vtype::Binary, Vtype::Spin}) {
        for (std::size_t n : {1u, 2u, 5u, 8u, 30u}) {
            const ArcEnv env = ArcEnv::make_default();
            const Expression e = testing_support::random_objective(env, n, vtype, rng);
            const QuboForm form = qubo_form(e, "m");
            // An objective that is only a constant is reported as Binary whatever type its
            // variables have.
            EXPECT_EQ(form.vtype, e.linear().empty() && !e.has_quadratic() ? Vtype::Binary : vtype);
            for (const auto& s : testing_support::samples(n, vtype, rng))
                ASSERT_EQ(energy(form, s), model_energy(e, form.variable_names, s)) << n;
            // And the matrix reads back into the same objective.
            const Expression back = qubo_objective(ArcEnv::make_default(), form.matrix, form.n, form.vtype, form.offset,
                                                   form.variable_names);
            for (const auto& s : testing_support::samples(n, vtype, rng))
                ASSERT_EQ(model_energy(back, form.variable_names, s), model_energy(e, form.variable_names, s));
        }
    }
}

TEST(QuboTranslator, MakesAnUnnamedMinimisationInAFreshEnvironment) {
    const std::vector<double> m = {1, 2, 0, 3};
    // Arguments are matrix, n, vtype, offset, names and model name. Left unset, they give Binary
    // variables, the name "unnamed", minimisation and no constraints. The objective lives in the
    // model's own environment.
    const Model model = QuboTranslator::translate(m, 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(model.name(), "unnamed");
    EXPECT_EQ(model.sense(), Sense::Min);
    EXPECT_TRUE(model.constraints().empty());
    EXPECT_EQ(items(model.objective()), (Items{{{0}, 1}, {{1}, 3}, {{0, 1}, 2}}));
    EXPECT_EQ(model.objective().env().id(), model.environment().id());
    const Model named = QuboTranslator::translate(m, 2, Vtype::Spin, 1.0, std::nullopt, "q");
    EXPECT_EQ(named.name(), "q");
    EXPECT_NE(named.environment().id(), model.environment().id());
    const QuboForm form = QuboTranslator::back_translate(named);
    EXPECT_EQ(form.name, "q");
    EXPECT_EQ(form.vtype, Vtype::Spin);
    // The read pair bias 2 + 0 comes back halved into both off-diagonal cells.
    EXPECT_EQ(form.matrix, (std::vector<double>{1, 1, 1, 3}));
}

// Both array forms refuse, in this order: higher-order terms, constraints,
// maximisation; the model stays as it was.
TEST(ArrayTranslators, RefuseModelsThatAreNotUnconstrainedQuadraticMinimisations) {
    struct Case {
        bool higher_order;
        bool constrained;
        Sense sense;
        std::string message;
    };
    const std::vector<Case> cases = {
        {true, true, Sense::Max, "the model is not linear or quadratic"},
        {false, true, Sense::Max, "the model is not unconstrained"},
        {false, false, Sense::Max, "the model's sense is not Minimize"},
    };
    for (const Case& c : cases) {
        Model model("m", c.sense);
        const VarRef x = model.add_var("x", Vtype::Binary);
        const VarRef y = model.add_var("y", Vtype::Binary);
        const VarRef z = model.add_var("z", Vtype::Binary);
        Expression objective = x * y * 2.0;
        // Multiplying x * y by z makes the objective cubic. The first case has all three faults,
        // so only the first one checked is reported.
        if (c.higher_order) mul_assign(objective, z);
        model.set_objective(objective);
        if (c.constrained) model.constraints_mut().add_constraint(Constraint(x * 1.0, Comparator::Le, 1.0));
        const std::string before = model.debug();
        for (int form = 0; form < 2; ++form) {
            try {
                if (form == 0)
                    QuboTranslator::back_translate(model);
                else
                    BqmTranslator::back_translate(model);
                ADD_FAILURE() << c.message;
            } catch (const VexaModelError& error) {
                EXPECT_EQ(error.display(), c.message);
            }
        }
        // A refused back-translation leaves the model's debug text unchanged.
        EXPECT_EQ(model.debug(), before);
    }
}

TEST(TranslationTarget, PrintsItsNameInDeclarationOrder) {
    const std::vector<std::string> names = {"Qubo", "Lp", "Mps", "Bqm", "Cqm"};
    // Casting 0 to 4 to the enum relies on its values being numbered from 0 in declaration order.
    for (std::uint8_t v = 0; v < names.size(); ++v) EXPECT_EQ(to_string(static_cast<TranslationTarget>(v)), names[v]);
}

}  // namespace
}  // namespace vexa
