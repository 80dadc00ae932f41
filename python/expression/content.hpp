#pragma once
// What a PyExpression holds (an ExprContent: an expression of its own, or
// the objective of a model; engine/core/expr_content.hpp), and the
// conversions of the operands its operators take (engine/core/operand.hpp).

#include <optional>
#include <variant>

#include "engine/core/operand.hpp"
#include "engine/core/model.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyVariable;

struct PyExpression : Instance {
    static constexpr ClassId CLASS = ClassId::Expression;
    ExprContent content;
    const ExprContent& arg_value() const { return content; }
};

// A new PyExpression (exactly that class) holding `expression`.
nb::object make_expression(Expression expression);

// The operand `object` stands for, or nothing: no error is built, for the
// operators that answer NotImplemented.
std::optional<Operand> try_operand(nb::handle object);
// The same, raising the union error naming OpsOther when nothing fits.
Operand extract_operand(nb::handle object);

// A new PyExpressionIterator over the non-zero terms of the content.
nb::object make_expression_iterator(const ExprContent& content);

// The bodies of the arithmetic operators, shared by their methods and the
// native number slots, which find the receiver (and its object, where the
// body returns it). The binary ones answer NotImplemented where they
// decline; negation and inversion have no other operand to defer to, so a
// refused borrow raises.
nb::object expression_operator(const PyExpression& self, nb::handle other, Op op);
nb::object expression_in_place(const PyExpression& self, nb::handle self_object, nb::handle other, Op op);
nb::object expression_power(const PyExpression& self, nb::handle self_object, nb::handle other, nb::handle modulo,
                            bool in_place);
nb::object expression_negation(const PyExpression& self);
nb::object variable_operator(const PyVariable& self, nb::handle other, Op op);
nb::object variable_power(const PyVariable& self, nb::handle other, nb::handle modulo);
nb::object variable_negation(const PyVariable& self);
nb::object variable_inversion(const PyVariable& self);
// Installs the native number slots of PyExpression and PyVariable.
void install_number_slots();

void bind_expression(nb::module_& module);
void bind_expression_iteration(nb::module_& module);

}  // namespace vexa::py
