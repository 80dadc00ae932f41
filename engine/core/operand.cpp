/*
 * Implements the operators over Operand. apply builds a new expression for each Op, reading an
 * expression operand through with_value. apply_in_place changes the receiver through combine_into,
 * and on a shared content under its write side, after admitting any expression operand.
 * constraint_sides turns two operands into an expression and a number, placing the numbers
 * according to their side.
 */
#include "engine/core/operand.hpp"

#include <type_traits>

namespace vexa {
namespace {

// True when T, without reference and const, is Expression, which separates the expression case in
// the generic lambdas.
template <class T>
constexpr bool is_expression = std::is_same_v<std::decay_t<T>, Expression>;

// value op= in place on a target no one else sees yet.
template <class Value>
void combine_into(Op op, Expression& target, const Value& value) {
    // ReflectedSub builds -target apart and moves it in only at the end, so a throw in add_assign
    // leaves target unchanged.
    switch (op) {
    case Op::Add: add_assign(target, value); return;
    case Op::Sub: sub_assign(target, value); return;
    case Op::Mul: mul_assign(target, value); return;
    case Op::ReflectedSub: {
        Expression result = -target;
        add_assign(result, value);
        target = std::move(result);
        return;
    }
    }
    // Reached only for an Op value outside the enumerators.
    raise_fault("unknown operator");
}

}  // namespace

Expression apply(Op op, const Expression& e, const Operand& operand) {
    return with_value(operand, [&](const auto& value) -> Expression {
        switch (op) {
        case Op::Add: return e + value;
        case Op::Sub: return e - value;
        case Op::Mul:
            // A number multiplies a copy of e; other operands go through multiply.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, double>)
                return Expression(e) * value;
            else
                return multiply(e, value);
        case Op::ReflectedSub: {
            Expression negated = -e;
            add_assign(negated, value);
            return negated;
        }
        }
        raise_fault("unknown operator");
    });
}

Expression apply(Op op, const VarRef& x, const Operand& operand) {
    // A number operand needs no early test: the operation makes the same one.
    if (op != Op::Sub && !std::holds_alternative<double>(operand)) x.check_living();
    return with_value(operand, [&](const auto& value) -> Expression {
        using T = std::decay_t<decltype(value)>;
        switch (op) {
        case Op::Add:
            // An expression operand is put on the left, relying on addition commuting.
            if constexpr (is_expression<T>)
                return value + x;
            else
                return x + value;
        case Op::Sub: return x - value;
        case Op::Mul:
            if constexpr (is_expression<T>)
                return multiply(value, x);
            else
                return x * value;
        case Op::ReflectedSub: {
            Expression negated = -x;
            add_assign(negated, value);
            return negated;
        }
        }
        raise_fault("unknown operator");
    });
}

Expression apply(Op op, const ExprContent& receiver, const Operand& operand) {
    // The receiver's read side is held while apply reads the operand, which takes its own read
    // side when it is a content.
    return receiver.read([&](const Expression& e) { return apply(op, e, operand); });
}

void apply_in_place(Op op, Expression& receiver, const Operand& operand) {
    with_value(operand, [&](const auto& value) { combine_into(op, receiver, value); });
}

void apply_in_place(Op op, const ExprContent& receiver, const Operand& operand) {
    const auto* content = std::get_if<ExprContent>(&operand);
    // A content combined with itself is copied out first; the write side below would otherwise
    // wait for a read of the same object.
    if (content && content->same_object(receiver)) {
        const Expression copy = content->copy_out();
        receiver.write_admitting([&](Expression& e, const auto& admit) {
            // The copy is admitted like any other expression operand.
            admit(copy);
            combine_into(op, e, copy);
        });
        return;
    }
    receiver.write_admitting([&](Expression& e, const auto& admit) {
        with_value(operand, [&](const auto& value) {
            // Only expressions pass the owner's admission; variables and numbers go straight to
            // combine_into.
            if constexpr (is_expression<decltype(value)>) admit(value);
            combine_into(op, e, value);
        });
    });
}

std::optional<ConstraintSides> constraint_sides(const Operand& lhs, const Operand& rhs) {
    // One side standing alone: an expression copied out, a variable as 1.0 x.
    auto alone = [](const Operand& side) {
        return with_value(side, [](const auto& value) -> Expression {
            using T = std::decay_t<decltype(value)>;
            if constexpr (is_expression<T>)
                return value;
            else if constexpr (std::is_same_v<T, VarRef>)
                return value * 1.0;
            else
                raise_fault("a number is not a constraint side of its own");
        });
    };
    const double* m = std::get_if<double>(&lhs);
    const double* n = std::get_if<double>(&rhs);
    // Two numbers give nullopt, which the caller must refuse.
    if (m && n) return std::nullopt;
    // A number on the left: 3.0 against x gives the sides -1.0 x and -3.0.
    if (m) return ConstraintSides{-alone(rhs), -*m};
    Expression left = alone(lhs);
    if (n) return ConstraintSides{std::move(left), *n};
    // Two non-number sides: x against y gives the sides x - y and 0.0.
    apply_in_place(Op::Sub, left, rhs);
    return ConstraintSides{std::move(left), 0.0};
}

}  // namespace vexa
