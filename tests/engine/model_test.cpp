/*
 * Checks the Model class through its public calls: construction defaults, variables gathered from
 * the objective and constraints, the specification summary, substitution, refusal of expressions
 * from another environment, equality and copying, and the debug text. Most tests share a fixture
 * model that holds a binary x, an integer y and a real z, added in that order before each test
 * body runs. Several tests take a snapshot of the model (a copy or its debug text) before a call
 * that is expected to throw, then compare against it afterwards, so a failing call must leave the
 * model as it was.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "tests/engine/expect_error.hpp"

namespace vexa {
namespace {

using test::failure;

// Maps variable references to their names in the same order, so a whole variable list can be
// compared against a literal vector of strings in one assertion.
std::vector<std::string> names(const std::vector<VarRef>& vars) {
    std::vector<std::string> out;
    for (const VarRef& v : vars) out.push_back(v.name());
    return out;
}

TEST(ModelTest, ANewModelIsEmptyAndTakesTheNextEnvironmentId) {
    // Making a default environment first reads the current id, and the model built next is
    // expected to get exactly the following one, so environment ids are handed out one after
    // another.
    const EnvId before = ArcEnv::make_default().id();
    const Model m;
    EXPECT_EQ(m.name(), "unnamed");
    EXPECT_EQ(m.sense(), Sense::Min);
    EXPECT_EQ(m.environment().id(), before + 1);
    EXPECT_TRUE(m.objective().is_constant());
    EXPECT_EQ(m.objective().offset(), 0.0);
    EXPECT_TRUE(m.constraints().empty());
    // An explicitly empty name stays empty instead of becoming the default name.
    EXPECT_EQ(Model(std::string(), Sense::Max).name(), "");
}

// Members initialise in declaration order, so m exists before x, y and z are added to it, and each
// test starts from a fresh model.
class ModelFixture : public ::testing::Test {
protected:
    Model m{"m", Sense::Min};
    VarRef x = m.add_var("x", Vtype::Binary);
    VarRef y = m.add_var("y", Vtype::Integer);
    VarRef z = m.add_var("z", Vtype::Real);
};

TEST_F(ModelFixture, VariablesAreThoseTheExpressionsUse) {
    m.set_objective(x * 2.0);
    m.constraints_mut().add_constraint(Constraint(Expression::from_var(y), Comparator::Le, 1.0, "c"));
    // z is declared but used by no expression, so it is not counted; the count and the name and
    // type lists follow x, then y.
    EXPECT_EQ(m.num_variables(), 2u);
    EXPECT_EQ(names(m.vars()), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(m.vtypes(), (std::vector<Vtype>{Vtype::Binary, Vtype::Integer}));

    // x * 2.0 and a plain y are both linear, so both degree maxima are 1, and only the Le
    // constraint shows up in the constraint kinds.
    const Specs specs = m.specs();
    EXPECT_EQ(specs.sense, Sense::Min);
    EXPECT_EQ(specs.vtypes, (VtypeSet{Vtype::Binary, Vtype::Integer}));
    EXPECT_EQ(specs.constraints, CtypeSet{Ctype::LessEqual});
    EXPECT_EQ(specs.max_degree, 1u);
    EXPECT_EQ(specs.max_constraint_degree, 1u);
    EXPECT_EQ(specs.max_num_variables, 2u);

    // Lookup by name still finds z although no expression uses it, while an unknown name or a
    // duplicate add throws; the fallback add instead returns a new variable whose name begins with
    // x_.
    EXPECT_EQ(m.var("z").id(), z.id());
    EXPECT_THROW(m.var("w"), VexaModelError);
    EXPECT_THROW(m.add_var("x", Vtype::Real), VexaModelError);
    EXPECT_EQ(m.add_var_with_fallback("x", Vtype::Real, std::nullopt, std::nullopt).name().rfind("x_", 0), 0u);
}

// The variables the specifications count and type are those var_ids gives,
// across every store and expression, inverted binaries left out.
TEST_F(ModelFixture, SpecificationsCountTheVariablesOfEveryStore) {
    // s appears only in the constraint, and x appears both inverted and inside x * y * z, yet the
    // total is four: x, y, z and s.
    VarRef s = m.add_var("s", Vtype::Spin);
    m.set_objective(Expression::from_var(~x) + y * z + x * y * z);
    m.constraints_mut().add_constraint(Constraint(~x + s * 2.0, Comparator::Le, 1.0, "c"));
    const Specs specs = m.specs();
    EXPECT_EQ(specs.vtypes, (VtypeSet{Vtype::Binary, Vtype::Integer, Vtype::Real, Vtype::Spin}));
    EXPECT_EQ(specs.vtypes, to_enumset(m.vtypes()));
    EXPECT_EQ(specs.max_num_variables, 4u);
    EXPECT_EQ(specs.max_num_variables, m.num_variables());

    // A store id that is no longer in the environment is refused, as by var_ids.
    m.environment().remove(s);
    // The message carries the numeric id of the removed variable.
    EXPECT_EQ(failure([&] { (void)m.specs(); }, ErrorKind::VariableNotExisting),
              "variable does not exist: " + std::to_string(s.id()));
}

TEST_F(ModelFixture, SpecificationsOfConstraintKinds) {
    // With no constraints the kind set is empty and the constraint degree is 0, yet a spec that
    // asks only for Unconstrained is satisfied.
    EXPECT_EQ(m.specs().constraints, CtypeSet{});
    EXPECT_EQ(m.specs().max_constraint_degree, 0u);
    Specs unconstrained;
    unconstrained.constraints = CtypeSet{Ctype::Unconstrained};
    EXPECT_TRUE(m.satisfies(unconstrained));

    m.constraints_mut().add_constraint(Constraint(Expression::from_var(x), Comparator::Eq, 1.0, "a"));
    m.constraints_mut().add_constraint(Constraint(x * y, Comparator::Le, 2.0, "b"));
    // After an Eq constraint and a quadratic Le constraint, the kind set holds both kinds and the
    // degree rises to 2 from x * y, so the Unconstrained spec no longer fits.
    EXPECT_EQ(m.specs().constraints, (CtypeSet{Ctype::Equality, Ctype::LessEqual}));
    EXPECT_EQ(m.specs().max_constraint_degree, 2u);
    EXPECT_FALSE(m.satisfies(unconstrained));
    // A spec that allows only Inequality does not admit a model with Equality and LessEqual
    // constraints.
    Specs inequality;
    inequality.constraints = to_enumset(std::vector<Ctype>{Ctype::Inequality});
    EXPECT_FALSE(m.satisfies(inequality));
}

TEST_F(ModelFixture, SubstitutionRemovesTheTargetUnlessTheReplacementHoldsIt) {
    m.set_objective(x + z);
    m.constraints_mut().add_constraint(Constraint(x * 3.0, Comparator::Le, 3.0, "c"));
    // Replacing x by y + 1 turns x + z into y + z + 1, giving a y coefficient of 1 and an offset
    // of 1; in 3x <= 3 the 3 from 3(y + 1) stays in the left offset, and the right side remains 3.
    m.substitute(x, y + 1.0);
    EXPECT_FALSE(m.environment().contains("x"));
    EXPECT_EQ(m.objective().linear(y.id()), 1.0);
    EXPECT_EQ(m.objective().offset(), 1.0);
    EXPECT_EQ(m.constraints().get("c").lhs().offset(), 3.0);  // stays on the left
    EXPECT_EQ(m.constraints().get("c").rhs(), 3.0);

    // When the replacement itself uses the target, as z + 1 does for z, the variable stays in the
    // environment.
    m.substitute(z, z + 1.0);
    EXPECT_TRUE(m.environment().contains("z"));
}

// A left side is kept only where substituting would give it back bit for
// bit; every other one, also without the target (zero entries, a -0.0
// offset, an empty store), comes out as substituting it alone gives.
TEST_F(ModelFixture, SubstitutionKeepsOnlyTheSidesItWouldGiveBackUnchanged) {
    // Each case builds its left side on demand from the fixture's variables; kept says whether
    // substitute_keeps should report that side as unchanged.
    struct Case {
        const char* name;
        std::function<Expression()> lhs;
        bool kept;
    };
    const std::vector<Case> cases{
        {"linear and quadratic", [&] { return y * 2.0 + y * z; }, true},
        {"higher-order", [&] { return (y * y) * z; }, true},
        {"a zero entry", [&] { return y + z - z; }, false},
        {"offset -0.0",
         [&] {
             Expression e = y * 1.0;
             e.set_offset(-0.0);
             return e;
         },
         false},
        {"an empty quadratic store",
         [&] {
             Expression e = y * 1.0;
             e.ensure_quadratic();
             return e;
         },
         false},
        {"the target, linear", [&] { return x + y; }, false},
        {"the target, quadratic", [&] { return x * y; }, false},
        {"the target, higher-order", [&] { return (x * y) * z; }, false},
    };
    // The replacement avoids x, so every side that contains x loses it; expected holds each side's
    // standalone substitution, for comparison after the whole-model call.
    const Expression replacement = z * 2.0 + 1.0;
    std::vector<Expression> expected;
    for (const Case& c : cases) {
        const Expression lhs = c.lhs();
        EXPECT_EQ(substitute_keeps(lhs, x.id()), c.kept) << c.name;
        expected.push_back(vexa::substitute(lhs, x, replacement));
        // For kept cases the standalone substitution must also be identical to the input, matching
        // what the model keeps.
        if (c.kept) {
            EXPECT_TRUE(expected.back().identical(lhs)) << c.name;
        }
        // Set in place: adding a constraint would move a -0.0 offset right.
        const std::size_t at = m.constraints().size();
        m.constraints_mut().add_constraint(Constraint(Expression::from_var(y), Comparator::Le, 1.0, c.name));
        m.constraints_mut().lhs_mut(at) = lhs;
    }
    // One substitution over the whole model must give every constraint the same left side as the
    // standalone result, compared bit for bit.
    m.substitute(x, replacement);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(m.constraints().get(cases[i].name).lhs().identical(expected[i])) << cases[i].name;
    EXPECT_FALSE(m.environment().contains("x"));
}

TEST_F(ModelFixture, AFailedSubstitutionChangesNothing) {
    // other is a second environment, so w belongs neither to the model nor to its expressions.
    const ArcEnv other = ArcEnv::make_default();
    const VarRef w = other.insert("w", Vtype::Binary);
    m.set_objective(x + y);
    // The objective passes; a constraint of another environment fails.
    m.constraints_mut().add_constraint(Constraint(Expression::from_var(w), Comparator::Le, 1.0, "c"));
    // before is a copy taken after the foreign constraint was stored, so eq checks against the
    // state the failing call must leave unchanged.
    const Model before = m;
    EXPECT_THROW(m.substitute(x, Expression::from_var(y)), VexaModelError);
    EXPECT_TRUE(m.eq(before));
    // x still has coefficient 1 in the objective, so the objective that passed was not rewritten.
    EXPECT_EQ(m.objective().linear(x.id()), 1.0);
    EXPECT_TRUE(m.environment().contains("x"));

    // A replacement from the other environment is refused as well, and x remains.
    EXPECT_THROW(m.substitute(x, Expression::from_var(w)), VexaModelError);
    EXPECT_TRUE(m.environment().contains("x"));
}

TEST_F(ModelFixture, StoresRefuseExpressionsOfAnotherEnvironment) {
    const ArcEnv other = ArcEnv::make_default();
    const VarRef w = other.insert("w", Vtype::Binary);
    m.set_objective(x + y);
    m.add_constraint(Constraint(Expression::from_var(x), Comparator::Le, 1.0), "a");
    // own and foreign build fresh constraints on each call; collection mixes one own and one
    // foreign constraint, so a batch store must refuse the whole batch and not keep k.
    auto own = [&] { return Constraint(x * 2.0, Comparator::Ge, 0.0); };
    auto foreign = [&] { return Constraint(Expression::from_var(w), Comparator::Le, 1.0); };
    auto collection = [&] {
        ConstraintCollection c;
        c.add_constraint(own(), "k");
        c.add_constraint(foreign(), "f");
        return c;
    };
    // Each entry is a store call that includes a foreign expression; set_objective also passes
    // Max, so a partly applied call would show up in the sense check.
    const std::vector<std::pair<const char*, std::function<void()>>> stores = {
        {"set_objective", [&] { m.set_objective(w * 3.0, Sense::Max); }},
        {"add_objective", [&] { m.add_objective(Expression::from_var(w)); }},
        {"add_constraint", [&] { m.add_constraint(foreign(), "f"); }},
        {"add_constraints", [&] { m.add_constraints(NamedConstraints{{own(), "k"}, {foreign(), "f"}}); }},
        {"add_collection", [&] { m.add_collection(collection(), "p_"); }},
        {"set_constraint", [&] { m.set_constraint("a", foreign()); }},
        {"set_constraints", [&] { m.set_constraints(collection()); }},
    };
    // The debug text taken before the loop is the snapshot, and it must match exactly after every
    // refused store, so no store may keep a partial change.
    const std::string before = m.debug();
    for (const auto& [name, store] : stores) {
        SCOPED_TRACE(name);
        try {
            store();
            ADD_FAILURE() << "no error";
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::DifferentEnvironments);
        }
        EXPECT_EQ(m.debug(), before);
        EXPECT_EQ(m.sense(), Sense::Min);
    }
    // The same stores with the model's own expressions go through.
    m.add_constraints(NamedConstraints{{own(), "k"}});
    m.set_constraint("a", own());
    EXPECT_EQ(m.constraints().size(), 2u);
}

TEST_F(ModelFixture, EqualityCopiesAndSense) {
    m.set_objective(x * 2.0 + y);
    m.constraints_mut().add_constraint(Constraint(x + y, Comparator::Ge, 1.0, "c"));

    // With only the sense changed, eq still holds while equal_contents does not, so the sense
    // counts only for equal_contents.
    Model flipped = m;
    flipped.set_sense(Sense::Max);
    EXPECT_TRUE(m.eq(flipped));
    EXPECT_FALSE(m.equal_contents(flipped));

    // deep_clone gives the copy its own environment, and the cloned expressions carry that new id;
    // eq then fails while equal_contents still matches.
    const Model copy = m.deep_clone();
    EXPECT_NE(copy.environment().id(), m.environment().id());
    EXPECT_EQ(copy.objective().env_id(), copy.environment().id());
    EXPECT_EQ(copy.constraints().get("c").lhs().env_id(), copy.environment().id());
    EXPECT_FALSE(m.eq(copy));
    EXPECT_TRUE(m.equal_contents(copy));
    // The copy shares nothing: a new variable there is not seen here.
    copy.add_var("fresh", Vtype::Real);
    EXPECT_FALSE(m.environment().contains("fresh"));

    Model renamed = m;
    renamed.set_name("other");
    // A changed name breaks both comparisons.
    EXPECT_FALSE(m.eq(renamed));
    EXPECT_FALSE(m.equal_contents(renamed));
}

TEST_F(ModelFixture, SetObjectiveKeepsTheSenseUnlessGiven) {
    m.set_objective(x * 1.0);
    EXPECT_EQ(m.sense(), Sense::Min);
    m.set_objective(x * 1.0, Sense::Max);
    EXPECT_EQ(m.sense(), Sense::Max);
}

TEST_F(ModelFixture, DebugText) {
    const std::string text = m.debug();
    // Only the start and the end are checked, which leaves the objective's inner text
    // unconstrained; an empty collection and the environment id close the string.
    EXPECT_EQ(text.rfind("Model { name: \"m\", objective: Expression { envidx: ", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(", constraints: ConstraintCollection { data: {} }, environment_id: " +
                               std::to_string(m.environment().id()) + " }"))
        << text;
}

}  // namespace
}  // namespace vexa
