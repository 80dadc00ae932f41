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

}  // namespace
}  // namespace vexa
