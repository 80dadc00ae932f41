#include "python/expression/content.hpp"

#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

std::optional<double> try_number(nb::handle object) {
    PyObject* raw = object.ptr();
    if (PyFloat_CheckExact(raw)) return PyFloat_AS_DOUBLE(raw);
    double value = PyFloat_AsDouble(raw);
    if (value == -1.0 && PyErr_Occurred()) {
        clear_unless_panic();
        return std::nullopt;
    }
    return value;
}

}  // namespace

nb::object make_expression(Expression expression) {
    return make_object(PyExpression{{}, ExprContent::own(std::move(expression))});
}

// Numbers are made in place in the optional: moving in a variant that holds
// one makes GCC under the sanitizers take its VarRef alternative as read
// uninitialized.
std::optional<Operand> try_operand(nb::handle object) {
    PyObject* raw = object.ptr();
    // The common operands first, with no attribute lookups.
    if (PyFloat_CheckExact(raw)) return std::make_optional<Operand>(PyFloat_AS_DOUBLE(raw));
    if (PyLong_CheckExact(raw)) {
        double value = PyLong_AsDouble(raw);
        if (value == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return std::nullopt;
        }
        return std::make_optional<Operand>(value);
    }
    // An expression that is being changed in place is no operand.
    if (const auto* e = find<PyExpression>(object)) {
        if (!e->borrow.exclusively_borrowed()) return Operand(e->content);
    } else if (const auto* v = find<PyVariable>(object)) {
        return Operand(v->var);
    }
    // Objects that carry an operand, one level deep.
    if (Found<PyExpression> e = find_with_fallback<PyExpression>(object)) return Operand(e.instance->content);
    if (Found<PyVariable> v = find_with_fallback<PyVariable>(object)) return Operand(v.instance->var);
    if (std::optional<double> number = try_number(object)) return std::make_optional<Operand>(*number);
    return std::nullopt;
}

Operand extract_operand(nb::handle object) {
    if (std::optional<Operand> operand = try_operand(object)) return std::move(*operand);
    // Nothing fits: run the three conversions again for their messages.
    UnionFailure failure("OpsOther", {"Expr", "Var", "Num"});
    try {
        extract_arg<PyExpression>(object);
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        extract_arg<PyVariable>(object);
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    try {
        extract_float(object);
    } catch (nb::python_error& error) {
        failure.record(2, error);
    }
    failure.raise();
}

}  // namespace vexa::py
