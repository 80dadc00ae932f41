#include <gtest/gtest.h>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/io/expression_text.hpp"

namespace vexa {
namespace {

// Substituting many variables in one walk gives what substituting them one
// after another gives.
TEST(SubstituteMany, SameAsOneAfterAnother) {
    Model model;
    VarRef a = model.add_var("a", Vtype::Integer, LazyBounds{Bound::bounded(-1), Bound::bounded(2)});
    VarRef b = model.add_var("b", Vtype::Spin);
    VarRef c = model.add_var("c", Vtype::Binary);
    VarRef p = model.add_var("p", Vtype::Binary);
    VarRef q = model.add_var("q", Vtype::Binary);
    VarRef r = model.add_var("r", Vtype::Binary);
    Expression& objective = model.objective_mut();
    add_assign(objective, a * 3.0 + b * -2.0 + c * 5.0 + a * b * 7.0 + a * a * 2.0 + b * b + a * b * c * 1.5 - 4.0);
    model.constraints_mut().add_constraint(Constraint(a * c + b * 2.0, Comparator::Le, 3.0, "k"));

    Model once = model.deep_clone();
    Replacements replacements;
    replacements.add(a.id(), (p * 1.0 + q * 2.0 - 1.0).deep_clone(once.environment()));
    replacements.add(b.id(), (r * -2.0 + 1.0).deep_clone(once.environment()));
    once.substitute(replacements);
    Model stepwise = model.deep_clone();
    stepwise.substitute(stepwise.var("a"), (p * 1.0 + q * 2.0 - 1.0).deep_clone(stepwise.environment()));
    stepwise.substitute(stepwise.var("b"), (r * -2.0 + 1.0).deep_clone(stepwise.environment()));

    EXPECT_EQ(format_expression(once.objective()), format_expression(stepwise.objective()));
    EXPECT_EQ(format_expression(once.constraints().get("k").lhs()),
              format_expression(stepwise.constraints().get("k").lhs()));
    EXPECT_FALSE(once.environment().contains("a"));
    EXPECT_FALSE(once.environment().contains("b"));
    EXPECT_TRUE(once.environment().contains("c"));

    Model other;
    Replacements foreign;
    foreign.add(0, Expression(other.environment(), 1.0));
    EXPECT_THROW(model.substitute(foreign), VexaModelError);
    EXPECT_TRUE(model.environment().contains("a"));
}

// The terms that reach one variable are summed in the order of the walk over
// the expression, whichever way each replacement is added: 1 + 2^53 rounds
// to 2^53, so y ends at 0 only when its own term comes first and the linear
// replacement of a before the quadratic one of b.
TEST(SubstituteMany, TermsOfOneVariableAreSummedInWalkOrder) {
    Model model;
    VarRef y = model.add_var("y", Vtype::Real);
    VarRef a = model.add_var("a", Vtype::Real);
    VarRef b = model.add_var("b", Vtype::Real);
    VarRef z = model.add_var("z", Vtype::Real);
    const double big = 9007199254740992.0;  // 2^53
    add_assign(model.objective_mut(), y * 1.0 + a * 1.0 + b * 1.0);
    Replacements replacements;
    replacements.add(a.id(), y * big);
    replacements.add(b.id(), y * -big + z * z);
    model.substitute(replacements);
    EXPECT_EQ(model.objective().linear().get(y.id()), 0.0);
    EXPECT_EQ(format_expression(model.objective()), "z^2");
}

// Every replacement shares the environment of the first, so that one check
// per expression covers them all: one of another environment is refused.
TEST(SubstituteMany, ReplacementsOfTwoEnvironmentsAreRefused) {
    Model model;
    VarRef a = model.add_var("a", Vtype::Binary);
    VarRef b = model.add_var("b", Vtype::Binary);
    Model other;
    Replacements mixed;
    mixed.add(a.id(), Expression(model.environment(), 1.0));
    try {
        mixed.add(b.id(), Expression(other.environment(), 1.0));
        FAIL() << "a replacement of another environment was accepted";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::DifferentEnvironments);
    }
    EXPECT_EQ(mixed.size(), 1u);
    EXPECT_EQ(mixed.find(b.id()), nullptr);
}

}  // namespace
}  // namespace vexa
