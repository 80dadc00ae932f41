/*
 * Tests the reading of binary quadratic model arrays into an Expression and the writing of an
 * Expression back into dense arrays. bqm_objective takes variable names, one vtype, an offset and
 * five arrays (linear values with their name positions, quadratic values with their row and column
 * positions), registers the names in an environment and sums the terms. bqm_form lists the
 * variables the terms use, in the order first met, with one linear entry per listed variable and
 * one pair per quadratic term. BqmTranslator wraps both directions as a Model, and energies on
 * sampled assignments check that the two directions agree.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/translate/bqm.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/test_names.hpp"
#include "tests/engine/translate_arrays_support.hpp"

namespace vexa {
namespace {

using testing_support::energy;
using testing_support::model_energy;
using Items = std::vector<std::pair<std::vector<VarId>, double>>;
using U64 = std::vector<std::uint64_t>;

// Walks the terms in for_each_item's order and copies each id span into an owned vector, so whole
// expressions can be compared with EXPECT_EQ; the offset shows up as a term with no ids.
Items items(const Expression& e) {
    Items out;
    e.for_each_item(
        [&](std::span<const VarId> ids, double bias) { out.emplace_back(std::vector(ids.begin(), ids.end()), bias); });
    return out;
}

// Brace lists in the tests fill these fields in declaration order: linear values, the name
// positions they apply to, quadratic values, then the row and the column position of each
// quadratic value.
struct Arrays {
    std::vector<double> linear;
    U64 linear_positions;
    std::vector<double> quadratic;
    U64 rows;
    U64 cols;

    BqmArrays view() const { return {linear, linear_positions, quadratic, rows, cols}; }
};

// Makes a fresh default environment unless a test passes one in to inspect after the call, as the
// fault test does with env.len().
Expression read(const std::vector<std::string>& names, Vtype vtype, double offset, const Arrays& a,
                ArcEnv env = ArcEnv::make_default()) {
    return bqm_objective(env, names, vtype, offset, a.view());
}

TEST(BqmArrays, ReadsLinearAndPairTermsWithTheOffset) {
    // The offset comes back as the last term, with an empty id list.
    const Expression e = read({"a", "b"}, Vtype::Binary, 0.5, {{1.0, 2.0}, {0, 1}, {3.0}, {0}, {1}});
    EXPECT_EQ(items(e), (Items{{{0}, 1.0}, {{1}, 2.0}, {{0, 1}, 3.0}, {{}, 0.5}}));
    EXPECT_EQ(e.env().lookup("b").vtype(), Vtype::Binary);
}

TEST(BqmArrays, RepeatedPositionsAndPairsAddUp) {
    // Linear 1.0 and 2.0 both land on position 2 (c) and sum to 3.0, while a's 0.0 leaves no term;
    // pairs (0,1) and (1,0) merge into 7.0, and the zero-valued pair (1,2) and the zero offset
    // vanish.
    const Expression e =
        read({"a", "b", "c"}, Vtype::Spin, 0.0, {{1.0, 2.0, 0.0}, {2, 2, 0}, {3.0, 4.0, 0.0}, {0, 1, 1}, {1, 0, 2}});
    EXPECT_EQ(items(e), (Items{{{2}, 3.0}, {{0, 1}, 7.0}}));
}

TEST(BqmArrays, ASquareReducesByTheVariablesType) {
    // One pair of a with itself, bias 5.0, beside a linear 1.0 and an offset 1.0. A binary value
    // squares to itself, so the pair joins the linear term (1+5=6). A spin squares to 1, so it
    // joins the offset (1+5=6). An integer keeps the square.
    const Arrays square = {{1.0}, {0}, {5.0}, {0}, {0}};
    struct Case {
        Vtype vtype;
        Items expected;
    };
    const std::vector<Case> cases = {
        {Vtype::Binary, {{{0}, 6.0}, {{}, 1.0}}},
        {Vtype::InvertedBinary, {{{0}, 6.0}, {{}, 1.0}}},
        {Vtype::Spin, {{{0}, 1.0}, {{}, 6.0}}},
        {Vtype::Integer, {{{0}, 1.0}, {{0, 0}, 5.0}, {{}, 1.0}}},
    };
    // The vtype's name is attached to any failing case.
    for (const Case& c : cases) EXPECT_EQ(items(read({"a"}, c.vtype, 1.0, square)), c.expected) << to_string(c.vtype);
}

TEST(BqmArrays, APositionPastTheNamesIsAFaultBeforeAnyRegistration) {
    // Each case has one bad position against two names: a linear position 2, a column 2 and a row
    // 7. The env.len() check shows that positions are tested before any name is registered.
    const std::vector<Arrays> cases = {
        {{1.0}, {2}, {}, {}, {}},
        {{}, {}, {1.0}, {0}, {2}},
        {{}, {}, {1.0}, {7}, {0}},
    };
    for (const Arrays& a : cases) {
        const ArcEnv env = ArcEnv::make_default();
        EXPECT_THROW(read({"a", "b"}, Vtype::Binary, 0.0, a, env), InternalFault);
        EXPECT_EQ(env.len(), 0u);
    }
    try {
        read({"a", "b"}, Vtype::Binary, 0.0, {{}, {}, {1.0}, {7}, {0}});
    } catch (const InternalFault& fault) {
        EXPECT_EQ(fault.message(), "index out of bounds: the len is 2 but the index is 7");
    }
    // Arrays of one group must have one length.
    EXPECT_THROW(read({"a"}, Vtype::Binary, 0.0, {{1.0, 2.0}, {0}, {}, {}, {}}), InternalFault);
    // Two rows against one quadratic value and one column.
    EXPECT_THROW(read({"a"}, Vtype::Binary, 0.0, {{}, {}, {1.0}, {0, 0}, {0}}), InternalFault);
}

TEST(BqmArrays, RefusedNamesReportTheEnvironmentsError) {
    try {
        // Registering "a" twice fails with the environment's own error, and "_a" is refused as a
        // name; with empty arrays, no term is read.
        read({"a", "a"}, Vtype::Binary, 0.0, {});
        ADD_FAILURE();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(), "variable exists: a");
    }
    EXPECT_THROW(read({"_a"}, Vtype::Binary, 0.0, {}), VexaModelError);
}

TEST(BqmForm, ListsUsedVariablesDenseLinearAndOnePairPerTerm) {
    const ArcEnv env = ArcEnv::make_default();
    const Expression e =
        read({"a", "b", "unused", "c"}, Vtype::Binary, 0.5, {{1.0, 0.0}, {0, 1}, {3.0, -1.0}, {0, 3}, {1, 0}}, env);
    const BqmForm form = bqm_form(e);
    EXPECT_EQ(form.offset, 0.5);
    // b's linear bias is zero and c has only a pair: both read 0.0.
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(form.linear, (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(form.quadratic, (std::vector<double>{3.0, -1.0}));
    EXPECT_EQ(form.rows, (U64{0, 0}));
    EXPECT_EQ(form.cols, (U64{1, 2}));
    EXPECT_EQ(form.vtype, Vtype::Binary);
}

TEST(BqmForm, ZeroBiasTermsAreAbsentButTheirVariablesListed) {
    // a's linear bias and the only pair are both 0.0, so a leaves no term and only b, with its
    // 2.0, is listed.
    const Expression e = read({"a", "b"}, Vtype::Spin, 0.0, {{0.0, 2.0}, {0, 1}, {0.0}, {0}, {1}});
    const BqmForm form = bqm_form(e);
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"b"}));
    EXPECT_EQ(form.linear, (std::vector<double>{2.0}));
    EXPECT_TRUE(form.quadratic.empty());
    EXPECT_EQ(form.offset, 0.0);
}

TEST(BqmForm, RefusesNoneMixedOrNonBinaryTypes) {
    struct Case {
        std::vector<Vtype> vtypes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "unexpected Vtype: variables have different vtypes"},
        {{Vtype::Spin, Vtype::Binary}, "unexpected Vtype: variables have different vtypes"},
        {{Vtype::Integer}, "unexpected Vtype: vtype is not Vtype.BINARY or Vtype.SPIN"},
    };
    for (const Case& c : cases) {
        const ArcEnv env = ArcEnv::make_default();
        // A constant 1.0 plus one single-variable term for each listed vtype.
        Expression e(env, 1.0);
        for (std::size_t i = 0; i < c.vtypes.size(); ++i)
            add_assign(e, env.insert(testing_support::numbered("v", i), c.vtypes[i]) * 1.0);
        try {
            bqm_form(e);
            ADD_FAILURE() << c.message;
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Vtype);
            EXPECT_EQ(error.display(), c.message);
        }
    }
}

TEST(BqmForm, FoldsInvertedBinariesAndMergesTheirPairs) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef x = env.insert("x", Vtype::Binary);
    const VarRef y = env.insert("y", Vtype::Binary);
    Expression e = x * y * 1.0;
    add_assign(e, ~x * y * 4.0);  // 4y - 4xy
    add_assign(e, ~y * 2.0);      // 2 - 2y
    // Summed up: xy - 4xy = -3xy and 4y - 2y = 2y, with offset 2. x keeps a 0.0 linear entry
    // because it appears only in the pair.
    const BqmForm form = bqm_form(e);
    // ~y's linear entry comes first in the walk, so y is met before x.
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"y", "x"}));
    EXPECT_EQ(form.linear, (std::vector<double>{2.0, 0.0}));
    EXPECT_EQ(form.quadratic, std::vector<double>{-3.0});
    EXPECT_EQ(form.offset, 2.0);
    // Each sampled assignment gives the same energy from the arrays as from the expression itself.
    std::mt19937_64 rng(3);
    for (const auto& s : testing_support::samples(2, Vtype::Binary, rng))
        EXPECT_EQ(energy(form, s), model_energy(e, form.variable_names, s));

    // Only ~z used: z carries it and is listed.
    const VarRef z = env.insert("z", Vtype::Binary);
    // ~z*3 is 3 - 3z: the linear entry -3.0 goes to z and 3.0 goes to the offset.
    const BqmForm only = bqm_form(~z * 3.0);
    EXPECT_EQ(only.variable_names, std::vector<std::string>{"z"});
    EXPECT_EQ(only.linear, std::vector<double>{-3.0});
    EXPECT_EQ(only.offset, 3.0);
}

TEST(BqmForm, EnergiesEqualTheModelsAndTheArraysReadBack) {
    std::mt19937_64 rng(7);
    for (Vtype vtype : {Vtype::Binary, Vtype::Spin}) {
        for (std::size_t n : {2u, 6u, 40u}) {
            const Expression e = testing_support::random_objective(ArcEnv::make_default(), n, vtype, rng);
            // A constant-only objective has no variables and would be refused, as in the cases
            // above, so it is skipped.
            if (e.linear().empty() && !e.has_quadratic()) continue;
            const BqmForm form = bqm_form(e);
            ASSERT_EQ(form.vtype, vtype);
            for (const auto& s : testing_support::samples(form.variable_names.size(), vtype, rng))
                ASSERT_EQ(energy(form, s), model_energy(e, form.variable_names, s));

            // form.linear is dense, with one entry per listed variable, so positions 0..n-1 read
            // it back in order into a new environment.
            U64 positions(form.linear.size());
            for (std::size_t i = 0; i < positions.size(); ++i) positions[i] = i;
            const Expression back = bqm_objective(ArcEnv::make_default(), form.variable_names, form.vtype, form.offset,
                                                  {form.linear, positions, form.quadratic, form.rows, form.cols});
            for (const auto& s : testing_support::samples(form.variable_names.size(), vtype, rng))
                ASSERT_EQ(model_energy(back, form.variable_names, s), model_energy(e, form.variable_names, s));
        }
    }
}

TEST(BqmTranslator, MakesAMinimisationAndGivesItsArraysBack) {
    const Arrays a = {{1.0, 2.0}, {0, 1}, {3.0}, {0}, {1}};
    const Model model =
        BqmTranslator::translate(std::vector<std::string>{"a", "b"}, Vtype::Binary, 0.5, a.view(), std::nullopt);
    EXPECT_EQ(model.name(), "unnamed");
    EXPECT_EQ(model.sense(), Sense::Min);
    EXPECT_EQ(items(model.objective()), (Items{{{0}, 1.0}, {{1}, 2.0}, {{0, 1}, 3.0}, {{}, 0.5}}));
    const BqmForm form = BqmTranslator::back_translate(model);
    EXPECT_EQ(form.offset, 0.5);
    EXPECT_EQ(form.linear, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(form.quadratic, std::vector<double>{3.0});
    EXPECT_EQ(form.rows, U64{0});
    EXPECT_EQ(form.cols, U64{1});
    EXPECT_EQ(form.vtype, Vtype::Binary);
    EXPECT_EQ(form.variable_names, (std::vector<std::string>{"a", "b"}));
    // Empty names and arrays still make a model, which takes the given name.
    EXPECT_EQ(BqmTranslator::translate(std::vector<std::string>{}, Vtype::Spin, 0.0, {}, "n").name(), "n");
}

}  // namespace
}  // namespace vexa
