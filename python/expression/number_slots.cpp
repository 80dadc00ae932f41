// Native number slots of PyExpression and PyVariable.
//
// Operators defined as Python-level methods are reached through the
// interpreter's slot wrappers: `a * b` looks `__mul__` up by name and calls it
// through the method's generic call, which costs more than building the
// product itself. These slots call the operator bodies directly. They pair the
// forward method of the left operand with the reflected method of the right
// one, as the interpreter's wrappers do (the reflected one is not tried when
// both operands have one class); the methods stay in the class dictionaries
// for explicit calls, and a Python subclass that redefines an operator gets
// the interpreter's wrapper for it.

#include "python/expression/content.hpp"
#include "python/utils/frame.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

static_assert(info_of<PyExpression>().number_slots && info_of<PyVariable>().number_slots);
// A variable is of its class exactly: one pointer comparison tells.
static_assert(!info_of<PyVariable>().subclassable);

// The body of `self op other` for one of the two classes; NotImplemented for
// any other object.
nb::object side(PyObject* self, PyObject* other, Op op) {
    if (const PyVariable* variable = find<PyVariable>(self)) return variable_operator(*variable, other, op);
    if (const PyExpression* expression = find<PyExpression>(self)) return expression_operator(*expression, other, op);
    return not_implemented();
}

template <Op forward, Op reflected>
PyObject* binary_slot(PyObject* a, PyObject* b) noexcept {
    return object_frame([&] {
        nb::object result = side(a, b, forward);
        if (result.ptr() != Py_NotImplemented || Py_TYPE(a) == Py_TYPE(b)) return result;
        return side(b, a, reflected);
    });
}

template <Op op>
PyObject* in_place_slot(PyObject* self, PyObject* other) noexcept {
    return object_frame([&] {
        const PyExpression* expression = find<PyExpression>(self);
        return expression ? expression_in_place(*expression, self, other, op) : not_implemented();
    });
}

// `a ** b` and `pow(a, b, c)`: `a.__pow__(b, c)` alone. As with the
// interpreter's wrapper, the receiver must be of the class whose slot this
// is; a Python subclass has the wrapper, which calls its `__pow__` by name.
PyObject* power_slot(PyObject* a, PyObject* b, PyObject* modulo) noexcept {
    return object_frame([&] {
        if (Py_TYPE(a) == bound_class<PyExpression>)
            return expression_power(find_or_raise<PyExpression>(a), a, b, modulo, false);
        if (const PyVariable* variable = find<PyVariable>(a)) return variable_power(*variable, b, modulo);
        return not_implemented();
    });
}

PyObject* in_place_power_slot(PyObject* self, PyObject* other, PyObject* modulo) noexcept {
    return object_frame([&] {
        const PyExpression* expression = find<PyExpression>(self);
        return expression ? expression_power(*expression, self, other, modulo, true) : not_implemented();
    });
}

PyObject* negative_slot(PyObject* self) noexcept {
    return object_frame([&] {
        if (const PyVariable* variable = find<PyVariable>(self)) return variable_negation(*variable);
        return expression_negation(find_or_raise<PyExpression>(self));
    });
}

PyObject* invert_slot(PyObject* self) noexcept {
    return object_frame([&] { return variable_inversion(find_or_raise<PyVariable>(self)); });
}

}  // namespace

void install_number_slots() {
    PyTypeObject* expression_class = bound_class<PyExpression>;
    PyTypeObject* variable_class = bound_class<PyVariable>;
    check(expression_class != nullptr && variable_class != nullptr, "number slots installed before their classes");
    for (PyTypeObject* type : {expression_class, variable_class}) {
        PyNumberMethods* number = type->tp_as_number;
        check(number != nullptr, "operator class without number slots");
        number->nb_add = &binary_slot<Op::Add, Op::Add>;
        number->nb_subtract = &binary_slot<Op::Sub, Op::ReflectedSub>;
        number->nb_multiply = &binary_slot<Op::Mul, Op::Mul>;
        number->nb_power = &power_slot;
        number->nb_negative = &negative_slot;
        PyType_Modified(type);
    }
    PyNumberMethods* number = expression_class->tp_as_number;
    number->nb_inplace_add = &in_place_slot<Op::Add>;
    number->nb_inplace_subtract = &in_place_slot<Op::Sub>;
    number->nb_inplace_multiply = &in_place_slot<Op::Mul>;
    number->nb_inplace_power = &in_place_power_slot;
    PyType_Modified(expression_class);
    variable_class->tp_as_number->nb_invert = &invert_slot;
    PyType_Modified(variable_class);
}

}  // namespace vexa::py
