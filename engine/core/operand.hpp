#pragma once
// Operand: what an operator of the Python layer takes on its other side (an
// expression content, a variable or a number), and `apply`, the one place
// where an operator meets its operand's form.
//
// Every operator reads its operands through `with_value`: an expression is
// read under its content's read side for the one call, a variable or a number
// is passed as it is. Expressions, variables, quicksum and the comparisons
// that build constraints all go through the functions below, so an operator
// is one more `Op` (or one more function over `with_value`), never one more
// dispatch on the operand's form.
//
// The order of checks is that of ops.hpp, with one addition kept by the
// variable operators: a variable receiver is checked for existence before its
// environment is compared, except for subtraction, which leaves both checks
// to the engine operation (environment first).

#include <optional>
#include <variant>

#include "engine/core/expr_content.hpp"
#include "engine/core/ops.hpp"

namespace vexa {

using Operand = std::variant<ExprContent, VarRef, double>;

enum class Op {
    Add,           // receiver + operand
    Sub,           // receiver - operand
    ReflectedSub,  // operand - receiver, computed as (-receiver) + operand
    Mul,           // receiver * operand
};

// fn(value) with the operand's value: `const Expression&` (under the
// content's read side), `const VarRef&` or `double`.
template <class Fn>
decltype(auto) with_value(const Operand& operand, Fn&& fn) {
    return std::visit(
        [&fn](const auto& value) -> decltype(auto) {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, ExprContent>)
                return value.read(fn);
            else
                return fn(value);
        },
        operand);
}

// A new expression: receiver op operand.
Expression apply(Op op, const Expression& receiver, const Operand& operand);
Expression apply(Op op, const VarRef& receiver, const Operand& operand);
// The receiver is read-locked first, an expression operand inside it
// (readers share, so a content combined with itself works).
Expression apply(Op op, const ExprContent& receiver, const Operand& operand);

// receiver = receiver op operand. A failure leaves the receiver unchanged.
void apply_in_place(Op op, Expression& receiver, const Operand& operand);
// The same under the content's write side, after an expression operand
// passed the receiver's owner (a model's objective takes what the model's
// stores take). An operand that reaches the receiver's own object is copied
// out first: the write side excludes every reader, and the receiver must not
// be read while it changes.
void apply_in_place(Op op, const ExprContent& receiver, const Operand& operand);

// The two sides of a constraint `lhs cmp rhs`: an expression and a number.
// The left operand stands alone as a copy of its expression or 1.0 x (so a
// removed variable fails first); a number on the right is the right side, an
// expression or a variable on the right is subtracted from the left; a number
// on the left gives the negated right operand and the negated number. Two
// numbers have no environment: nothing, for the caller to refuse.
struct ConstraintSides {
    Expression lhs;
    double rhs = 0.0;
};
std::optional<ConstraintSides> constraint_sides(const Operand& lhs, const Operand& rhs);

}  // namespace vexa
