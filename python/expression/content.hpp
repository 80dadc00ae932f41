#pragma once
// What a PyExpression holds, and the operands expression operators take.
//
// An ExprContent is a share of one of two locked objects: an expression of
// its own, or a model whose objective is meant (the live view that
// `model.objective` hands out; it locks the whole model). Reading takes the
// object's read side, changing it the write side, for one engine call at a
// time; every access goes through read()/write().

#include <optional>
#include <variant>

#include "engine/core/expression.hpp"
#include "engine/core/model.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using SharedExpression = Shared<Locked<Expression>>;
using SharedModel = Shared<Locked<Model>>;

class ExprContent {
public:
    // A new locked expression of its own, with one share.
    static ExprContent own(Expression expression);
    // Another share of an existing locked expression.
    static ExprContent of_expression(SharedExpression expression) { return ExprContent(std::move(expression)); }
    // The objective of the model behind `model`.
    static ExprContent objective_of(SharedModel model) { return ExprContent(std::move(model)); }

    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        return std::visit(
            [&](const auto& owner) -> decltype(auto) {
                check(static_cast<bool>(owner), "use of an empty expression content");
                auto guard = owner->read();
                return fn(project(guard.get()));
            },
            owner_);
    }
    template <class Fn>
    decltype(auto) write(Fn&& fn) const {
        return std::visit(
            [&](const auto& owner) -> decltype(auto) {
                check(static_cast<bool>(owner), "use of an empty expression content");
                auto guard = owner->write();
                return fn(project_mut(guard.get()));
            },
            owner_);
    }

    // An independent copy of the expression (sharing its environment).
    Expression copy_out() const {
        return read([](const Expression& e) { return e; });
    }
    // Whether both contents reach one locked object.
    bool same_object(const ExprContent& other) const noexcept {
        return std::visit(
            [](const auto& a, const auto& b) {
                if constexpr (std::is_same_v<decltype(a), decltype(b)>)
                    return a.same(b);
                else
                    return false;
            },
            owner_, other.owner_);
    }
    bool is_model_view() const noexcept { return std::holds_alternative<SharedModel>(owner_); }
    const std::variant<SharedExpression, SharedModel>& owner() const noexcept { return owner_; }

private:
    explicit ExprContent(SharedExpression expression) : owner_(std::move(expression)) {}
    explicit ExprContent(SharedModel model) : owner_(std::move(model)) {}

    static const Expression& project(const Expression& e) { return e; }
    static const Expression& project(const Model& m) { return m.objective(); }
    static Expression& project_mut(Expression& e) { return e; }
    static Expression& project_mut(Model& m) { return m.objective_mut(); }

    std::variant<SharedExpression, SharedModel> owner_;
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
