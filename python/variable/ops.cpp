// PyVariable operators: arithmetic that builds expressions, inversion, and
// the comparisons.

#include "engine/core/ops.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/content.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

enum class Op { Add, Sub, Mul };

Expression combine(const VarRef& x, const Operand& operand, Op op) {
    return std::visit(
        [&](const auto& value) -> Expression {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ExprContent>) {
                return value.read([&](const Expression& e) -> Expression {
                    switch (op) {
                    case Op::Add: return e + x;
                    case Op::Sub: return x - e;
                    case Op::Mul: return e * x;
                    }
                    raise_fault("unknown operator");
                });
            } else {
                switch (op) {
                case Op::Add: return x + value;
                case Op::Sub: return x - value;
                case Op::Mul: return x * value;
                }
                raise_fault("unknown operator");
            }
        },
        operand);
}

nb::object binary(const PyVariable& self, nb::handle other, Op op) {
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    SharedBorrow borrow(self);
    return guarded([&] {
        // Subtraction leaves the existence test to the engine, after its
        // environment test.
        if (op != Op::Sub) self.var.check_living();
        return make_expression(combine(self.var, *operand, op));
    });
}


// ==, <= and >=: a new constraint `receiver cmp operand`. == between two
// variables is refused before anything else.
template <Comparator comparator>
nb::object compare(const PyVariable& self, ComparisonOperand& other) {
    if (comparator == Comparator::Eq && std::holds_alternative<VarRef>(other.operand))
        raise(ExcClass::VexaModel, "cannot use '__eq__' on two PyVariables directly. Use '.is_equal'");
    return make_constraint(build_constraint(Operand(self.var), other.operand, comparator, std::move(other.name)));
}

nb::object invert(const PyVariable& self) {
    self.var.check_living();
    return make_variable(~self.var);
}

nb::object negate(const PyVariable& self) {
    self.var.check_living();
    return make_expression(-self.var);
}

}  // namespace

void bind_variable_ops(nb::class_<PyVariable>& cls) {
    cls.def(
           "__add__", [](const PyVariable& self, nb::handle rhs) { return binary(self, rhs, Op::Add); },
           param("rhs"))
        .def(
            "__radd__", [](const PyVariable& self, nb::handle lhs) { return binary(self, lhs, Op::Add); },
            param("lhs"))
        .def(
            "__sub__", [](const PyVariable& self, nb::handle rhs) { return binary(self, rhs, Op::Sub); },
            param("rhs"))
        .def(
            "__rsub__",
            [](const PyVariable& self, nb::handle lhs) -> nb::object {
                std::optional<Operand> operand = try_operand(lhs);
                if (!operand) return not_implemented();
                SharedBorrow borrow(self);
                return guarded([&] {
                    self.var.check_living();
                    Expression negated = -self.var;
                    add_operand(negated, *operand);
                    return make_expression(std::move(negated));
                });
            },
            param("lhs"))
        .def(
            "__mul__", [](const PyVariable& self, nb::handle rhs) { return binary(self, rhs, Op::Mul); },
            param("rhs"))
        .def(
            "__rmul__", [](const PyVariable& self, nb::handle lhs) { return binary(self, lhs, Op::Mul); },
            param("lhs"))
        .def(
            "__pow__",
            [](const PyVariable& self, nb::handle other, nb::handle modulo) -> nb::object {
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
                    if (exponent == -1 && PyErr_Occurred()) throw nb::python_error();
                    if (exponent < 0)
                        raise(PyExc_ValueError, "Expected a non-negative number, received: " + std::to_string(exponent));
                    return make_expression(pow(self.var, static_cast<std::uint64_t>(exponent)));
                });
            },
            param("other"), param("modulo") = nb::none())
        .def(method("__neg__", negate))
        .def(method("__invert__", invert))
        .def(method("inv", invert))
        .def(method("is_equal", [](const PyVariable& self, VarRef& other) { return self.var == other; },
                    arg<PyVariable>("other")))
        .def(operator_method("__eq__", compare<Comparator::Eq>, operand("other", &try_comparison_operand)))
        .def(operator_method("__le__", compare<Comparator::Le>, operand("other", &try_comparison_operand)))
        .def(operator_method("__ge__", compare<Comparator::Ge>, operand("other", &try_comparison_operand)))
        .def(
            "__ne__", &not_equal<PyVariable>,
            param("other"));
}

}  // namespace vexa::py
