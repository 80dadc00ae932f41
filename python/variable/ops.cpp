// PyVariable operators: arithmetic that builds expressions, inversion, and
// the comparisons.

#include "engine/core/operand.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/content.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {

// Returns NotImplemented when `other` cannot become an operand, so the interpreter goes on to try
// the other object's reflected method. Otherwise the shared borrow on `self` is held while `apply`
// combines the variable and operand into a new expression.
nb::object variable_operator(const PyVariable& self, nb::handle other, Op op) {
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    SharedBorrow borrow(self);
    return guarded([&] { return make_expression(apply(op, self.var, *operand)); });
}

// The order of checks matters. A modulo that is not an integer gives NotImplemented before any
// borrow is taken. An integer modulo gets through conversion but is refused inside `guarded`, and
// only after `check_living`, so a removed variable reports that first.
nb::object variable_power(const PyVariable& self, nb::handle other, nb::handle modulo) {
    std::optional<std::int64_t> modulus;
    if (!modulo.is_none()) {
        modulus = try_i64(modulo);
        if (!modulus) return not_implemented();
    }
    SharedBorrow borrow(self);
    return guarded([&] {
        self.var.check_living();
        if (modulus) raise(ExcClass::VexaModel, "the 'modulo' parameter is not supported.");
        // The exponent's own conversion errors are raised as they are.
        nb::object index = nb::steal(PyNumber_Index(other.ptr()));
        if (!index.is_valid()) throw nb::python_error();
        long long exponent = PyLong_AsLongLong(index.ptr());
        // -1 is a legal result of `PyLong_AsLongLong`, so only -1 with an error set counts as a
        // failure; `x ** -1` gets past here and is refused just below.
        if (exponent == -1 && PyErr_Occurred()) throw nb::python_error();
        // Negative exponents are refused with their text, for example `x ** -3` gives
        // raise_negative("-3"). The cast to uint64 below runs only on values of 0 or more, so it
        // cannot wrap.
        if (exponent < 0) raise_negative(std::to_string(exponent));
        return make_expression(pow(self.var, static_cast<std::uint64_t>(exponent)));
    });
}

namespace {

// Unlike negation, inversion yields a variable, not an expression. The `inv` method is bound
// straight to this function, while `__invert__` wraps it in a shared borrow and `guarded`.
nb::object invert(const PyVariable& self) {
    self.var.check_living();
    return make_variable(~self.var);
}

}  // namespace

nb::object variable_negation(const PyVariable& self) {
    SharedBorrow borrow(self);
    return guarded([&] {
        self.var.check_living();
        return make_expression(-self.var);
    });
}

nb::object variable_inversion(const PyVariable& self) {
    SharedBorrow borrow(self);
    return guarded([&] { return invert(self); });
}

namespace {

using Self = nb::handle_t<PyVariable>;

// The operator methods. The binding checked the receiver's class.
template <Op op>
nb::object binary_method(Self self, nb::handle other) {
    // Reflected methods call the same path: `__radd__` and `__rmul__` reuse Add and Mul because
    // both commute, and `__rsub__` needs ReflectedSub because `other - self` differs from `self -
    // other`.
    return variable_operator(find_or_raise<PyVariable>(self), other, op);
}

nb::object power_method(Self self, nb::handle other, nb::handle modulo) {
    return variable_power(find_or_raise<PyVariable>(self), other, modulo);
}

// ==, <= and >=: a new constraint `receiver cmp operand`. == between two
// variables is refused before anything else.
template <Comparator comparator>
nb::object compare(const PyVariable& self, ComparisonOperand& other) {
    // `comparator` is a template argument, so for Le and Ge this test is false at compile time.
    // Only `==` against a VarRef operand is refused, and the message points to `is_equal`.
    if (comparator == Comparator::Eq && std::holds_alternative<VarRef>(other.operand))
        raise(ExcClass::VexaModel, "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
    // `other` is taken by non-const reference so its name can be moved into the new constraint.
    return make_constraint(build_constraint(Operand(self.var), other.operand, comparator, std::move(other.name)));
}

}  // namespace

// `is_equal` returns the plain result of VarRef `==` as a bool rather than a constraint. `__pow__`
// defaults its second operand to None, matching two-argument `pow`.
void bind_variable_ops(nb::class_<PyVariable>& cls) {
    // Operands by position only, as the interpreter's own slot wrappers take them.
    cls.def("__add__", &binary_method<Op::Add>, positional())
        .def("__radd__", &binary_method<Op::Add>, positional())
        .def("__sub__", &binary_method<Op::Sub>, positional())
        .def("__rsub__", &binary_method<Op::ReflectedSub>, positional())
        .def("__mul__", &binary_method<Op::Mul>, positional())
        .def("__rmul__", &binary_method<Op::Mul>, positional())
        .def("__pow__", &power_method, positional(), positional() = nb::none())
        .def("__neg__", [](Self self) { return variable_negation(find_or_raise<PyVariable>(self)); })
        .def("__invert__", [](Self self) { return variable_inversion(find_or_raise<PyVariable>(self)); })
        .def(method("inv", invert))
        .def(method(
            "is_equal", [](const PyVariable& self, VarRef& other) { return self.var == other; },
            arg<PyVariable>("other")))
        .def(operator_method("__eq__", compare<Comparator::Eq>, operand("other", &try_comparison_operand)))
        .def(operator_method("__le__", compare<Comparator::Le>, operand("other", &try_comparison_operand)))
        .def(operator_method("__ge__", compare<Comparator::Ge>, operand("other", &try_comparison_operand)))
        .def("__ne__", &not_equal<PyVariable>, positional());
}

}  // namespace vexa::py
