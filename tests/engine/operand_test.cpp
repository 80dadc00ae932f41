/*
 * Checks that the operand dispatch (apply, apply_in_place and constraint_sides) gives the same
 * expressions as the direct engine operations. It covers each operator and each operand form:
 * owned expression content, a variable and a number. A fixture builds one environment holding an
 * Integer x and a Binary y, plus two mixed expressions e and f. Helpers compare expressions and
 * capture the kind of a thrown model error. Further cases cover an operand that is the receiver's
 * own content, failures that must leave the receiver untouched, the order of the checks, and how
 * constraint sides are split.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/operand.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

class Operands : public ::testing::Test {
protected:
    // Besides the debug text, the sign bit of the offset is compared, so an offset of -0.0 is not
    // taken for 0.0.
    static void expect_same(const Expression& a, const Expression& b) {
        EXPECT_EQ(a.debug(), b.debug());
        EXPECT_EQ(std::signbit(a.offset()), std::signbit(b.offset()));
    }
    // Gives the kind of the VexaModelError that `operation` throws. When nothing is thrown it
    // records a failure and returns Internal, so the caller's comparison fails as well. Any other
    // exception propagates.
    static ErrorKind kind_of(auto&& operation) {
        try {
            operation();
        } catch (const VexaModelError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no error";
        return ErrorKind::Internal;
    }

    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Integer);
    VarRef y = env.insert("y", Vtype::Binary);
    Expression e = x * 2.0 + y * x + 3.0;
    Expression f = y * -1.5 + 0.5;
};

// Every operator and operand form gives what the engine operation gives.
TEST_F(Operands, ApplyMatchesTheEngineOperations) {
    // The three forms, in order: owned content, variable, number. Row `form` of each table below
    // belongs to operands[form], and column k to ops[k].
    const std::vector<Operand> operands = {ExprContent::own(f), y, 2.5};
    const std::vector<std::vector<Expression>> by_expression = {
        {e + f, e - f, multiply(e, f), -e + f},
        {e + y, e - y, multiply(e, y), -e + y},
        {e + 2.5, e - 2.5, e * 2.5, -e + 2.5},
    };
    const std::vector<std::vector<Expression>> by_variable = {
        {f + x, x - f, multiply(f, x), -x + f},
        {x + y, x - y, x * y, -x + y},
        {x + 2.5, x - 2.5, x * 2.5, -x + 2.5},
    };
    // ReflectedSub puts the operand on the left, so its expected column is -e + f, that is f - e.
    const Op ops[] = {Op::Add, Op::Sub, Op::Mul, Op::ReflectedSub};
    for (std::size_t form = 0; form < operands.size(); ++form) {
        for (std::size_t k = 0; k < 4; ++k) {
            SCOPED_TRACE("form " + std::to_string(form) + ", op " + std::to_string(k));
            // Each case goes through four receivers: an expression, e as owned content, the
            // variable x, and in place on a copy of e.
            expect_same(apply(ops[k], e, operands[form]), by_expression[form][k]);
            expect_same(apply(ops[k], ExprContent::own(e), operands[form]), by_expression[form][k]);
            expect_same(apply(ops[k], x, operands[form]), by_variable[form][k]);
            Expression target = e;
            apply_in_place(ops[k], target, operands[form]);
            expect_same(target, by_expression[form][k]);
        }
    }
}

// The content is const, yet apply_in_place changes what it holds. Because the operand aliases the
// receiver, getting e * e shows the operand is read before the receiver is written. Subtracting it
// from itself then leaves no linear terms and a zero offset.
TEST_F(Operands, InPlaceWithItsOwnContentReadsACopy) {
    const ExprContent content = ExprContent::own(e);
    apply_in_place(Op::Mul, content, Operand(content));
    expect_same(content.copy_out(), multiply(e, e));
    apply_in_place(Op::Sub, content, Operand(content));
    EXPECT_TRUE(content.read([](const Expression& r) { return r.linear().is_zero() && r.offset() == 0.0; }));
}

TEST_F(Operands, FailuresLeaveTheReceiverAndKeepTheCheckOrder) {
    ArcEnv other = ArcEnv::make_default();
    const VarRef z = other.insert("z", Vtype::Real);
    const ExprContent content = ExprContent::own(e);
    for (Op op : {Op::Add, Op::Sub, Op::Mul, Op::ReflectedSub}) {
        // z belongs to another environment, so every operator fails, and the content still equals
        // e afterwards.
        EXPECT_EQ(kind_of([&] { apply_in_place(op, content, Operand(z)); }), ErrorKind::DifferentEnvironments);
        expect_same(content.copy_out(), e);
    }
    // A removed variable receiver: found before the environments differ,
    // except for subtraction, which compares the environments first.
    const VarRef gone = env.insert("gone", Vtype::Real);
    env.remove(gone);
    EXPECT_EQ(kind_of([&] { apply(Op::Add, gone, Operand(z)); }), ErrorKind::VariableNotExisting);
    EXPECT_EQ(kind_of([&] { apply(Op::Mul, gone, Operand(z)); }), ErrorKind::VariableNotExisting);
    EXPECT_EQ(kind_of([&] { apply(Op::Sub, gone, Operand(z)); }), ErrorKind::DifferentEnvironments);
    // Even with a plain number as operand, the removed receiver is caught.
    EXPECT_EQ(kind_of([&] { apply(Op::Mul, gone, Operand(2.0)); }), ErrorKind::VariableNotExisting);
}

// Each pair of operands becomes one left expression and one number on the right. A number on the
// right stays there, with the constant kept on the left. A number on the left is moved over,
// negating both sides: 5 against x + 3 gives -x - 3 on the left and -5 on the right. Two
// non-numeric sides give lhs - rhs against 0.
TEST_F(Operands, ConstraintSidesByOperandForms) {
    const Expression x3 = x + 3.0;
    const Expression y1 = y + 1.0;
    struct Case {
        Operand lhs, rhs;
        Expression lhs_expected;
        double rhs_expected;
    };
    const Case cases[] = {
        {ExprContent::own(x3), 5.0, x3, 5.0},
        {ExprContent::own(x3), ExprContent::own(y1), x3 - y1, 0.0},
        {ExprContent::own(x3), y, x3 - y, 0.0},
        {5.0, ExprContent::own(x3), -x3, -5.0},
        {5.0, y, -(y * 1.0), -5.0},
        {x, 4.0, x * 1.0, 4.0},
        {x, ExprContent::own(y1), x - y1, 0.0},
        {x, y, x - y, 0.0},
    };
    for (const Case& c : cases) {
        const std::optional<ConstraintSides> sides = constraint_sides(c.lhs, c.rhs);
        ASSERT_TRUE(sides);
        expect_same(sides->lhs, c.lhs_expected);
        EXPECT_EQ(sides->rhs, c.rhs_expected);
    }
    // Two numbers have no expression side, so no sides are made.
    EXPECT_FALSE(constraint_sides(1.0, 2.0));
}

}  // namespace
}  // namespace vexa
