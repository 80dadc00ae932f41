#pragma once
// What a PyExpression holds, and the operands expression operators take.
//
// An ExprContent is a share of a locked core Expression. Reading takes the
// object's read side, changing it the write side, for one engine call at a
// time. (A model's objective will be a second kind of content: a view into a
// locked model; every access goes through read()/write() so it can be added
// without touching the callers.)

#include <optional>
#include <variant>

#include "engine/core/expression.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using SharedExpression = Shared<Locked<Expression>>;

class ExprContent {
public:
    // A new locked expression of its own, with one share.
    static ExprContent own(Expression expression);

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        auto guard = object().read();
        return fn(guard.get());
    }
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        auto guard = object().write();
        return fn(guard.get());
    }

    // An independent copy of the expression (sharing its environment).
    Expression copy_out() const {
        return read([](const Expression& e) { return e; });
    }
    // Whether both contents reach one locked object.
    bool same_object(const ExprContent& other) const noexcept { return expression_.same(other.expression_); }

    const SharedExpression& shared() const noexcept { return expression_; }

private:
    explicit ExprContent(SharedExpression expression) : expression_(std::move(expression)) {}
    Locked<Expression>& object() const {
        check(static_cast<bool>(expression_), "use of an empty expression content");
        return *expression_;
    }

    SharedExpression expression_;
};

struct PyExpression : Instance {
    static constexpr ClassId CLASS = ClassId::Expression;
    ExprContent content;
    const ExprContent& arg_value() const { return content; }
};

// A new PyExpression (exactly that class) holding `expression`.
nb::object make_expression(Expression expression);
nb::handle expression_type();

// The operand of +, -, * and of quicksum: an expression, a variable or a number.
using Operand = std::variant<ExprContent, VarRef, double>;

// The operand `object` stands for, or nothing: no error is built, for the
// operators that answer NotImplemented.
std::optional<Operand> try_operand(nb::handle object);
// The same, raising the union error naming OpsOther when nothing fits.
Operand extract_operand(nb::handle object);

// A new PyExpressionIterator over the non-zero terms of the content.
nb::object make_expression_iterator(const ExprContent& content);

// receiver += operand, as the in-place operator does it.
void add_in_place(const ExprContent& receiver, const Operand& operand);
// expression += operand, for an expression no one else holds yet.
void add_operand(Expression& expression, const Operand& operand);

void bind_expression(nb::module_& module);
void bind_expression_iteration(nb::module_& module);

}  // namespace vexa::py
