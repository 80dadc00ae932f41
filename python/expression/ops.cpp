// PyExpression operators: +, -, *, ** with their reflected and in-place
// forms, negation, and the comparisons.

#include "engine/core/operand.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/bindings.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {

nb::object expression_operator(nb::handle self_handle, nb::handle other, Op op) {
    const PyExpression* receiver = instance_of<PyExpression>(self_handle);
    if (!receiver) return not_implemented();
    const PyExpression& self = *receiver;
    TryBorrow borrow = TryBorrow::shared(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    return guarded([&] { return make_expression(apply(op, self.content, *operand)); });
}

nb::object expression_in_place(nb::handle self_handle, nb::handle other, Op op) {
    const PyExpression* receiver = instance_of<PyExpression>(self_handle);
    if (!receiver) return not_implemented();
    const PyExpression& self = *receiver;
    TryBorrow borrow = TryBorrow::exclusive(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    guarded([&] { apply_in_place(op, self.content, *operand); });
    return nb::borrow(self_handle);
}



nb::object expression_power(nb::handle self_handle, nb::handle other, nb::handle modulo, bool in_place) {
    const PyExpression* receiver = instance_of<PyExpression>(self_handle);
    if (!receiver) return not_implemented();
    const PyExpression& self = *receiver;
    TryBorrow borrow = TryBorrow::exclusive(self);
    if (!borrow) return not_implemented();
    // The conversions decline quietly; the checks after them raise.
    std::optional<std::int64_t> exponent = try_i64(other);
    if (!exponent) return not_implemented();
    std::optional<std::int64_t> modulus;
    if (!modulo.is_none()) {
        modulus = try_i64(modulo);
        if (!modulus) return not_implemented();
    }
    return guarded([&]() -> nb::object {
        if (modulus) raise(ExcClass::VexaModel, "the 'modulo' parameter is not supported.");
        if (*exponent < 0)
            raise(PyExc_ValueError, "Expected a non-negative number, received: " + std::to_string(*exponent));
        auto n = static_cast<std::uint64_t>(*exponent);
        if (in_place) {
            self.content.write([&](Expression& e) { pow_assign(e, n); });
            return nb::borrow(self_handle);
        }
        return make_expression(self.content.read([&](const Expression& e) { return pow(e, n); }));
    });
}

nb::object expression_negation(nb::handle self_handle) {
    const PyExpression& self = cast_or_raise<PyExpression>(self_handle);
    SharedBorrow borrow(self);
    return guarded([&] { return make_expression(self.content.read([](const Expression& e) { return -e; })); });
}

namespace {

// A member body comparing the receiver with another expression, both read.
// A model's objective is read first and compared as the first operand when
// exactly one of the two is such a view.
template <class Compare>
auto both_read(Compare compare) {
    return [compare](const PyExpression& self, ExprContent& other) {
        const bool swap = other.is_model_view() && !self.content.is_model_view();
        const ExprContent& first = swap ? other : self.content;
        const ExprContent& second = swap ? self.content : other;
        return first.read([&](const Expression& a) {
            return second.read([&](const Expression& b) { return compare(a, b); });
        });
    };
}

// ==, <= and >=: a new constraint `receiver cmp operand`.
template <Comparator comparator>
nb::object compare(const PyExpression& self, ComparisonOperand& other) {
    return make_constraint(build_constraint(Operand(self.content), other.operand, comparator, std::move(other.name)));
}

}  // namespace

void bind_expression_ops(ExpressionClass& cls) {
    using Self = nb::handle_t<PyExpression>;
    // Operands by position only, as the interpreter's own slot wrappers take them.
    cls.def("__add__", [](Self self, nb::handle rhs) { return expression_operator(self, rhs, Op::Add); }, positional())
        .def("__radd__", [](Self self, nb::handle lhs) { return expression_operator(self, lhs, Op::Add); }, positional())
        .def("__sub__", [](Self self, nb::handle rhs) { return expression_operator(self, rhs, Op::Sub); }, positional())
        .def(
            "__rsub__", [](Self self, nb::handle lhs) { return expression_operator(self, lhs, Op::ReflectedSub); },
            positional())
        .def("__mul__", [](Self self, nb::handle rhs) { return expression_operator(self, rhs, Op::Mul); }, positional())
        .def("__rmul__", [](Self self, nb::handle lhs) { return expression_operator(self, lhs, Op::Mul); }, positional())
        .def("__iadd__", [](Self self, nb::handle rhs) { return expression_in_place(self, rhs, Op::Add); }, positional())
        .def("__isub__", [](Self self, nb::handle rhs) { return expression_in_place(self, rhs, Op::Sub); }, positional())
        .def("__imul__", [](Self self, nb::handle rhs) { return expression_in_place(self, rhs, Op::Mul); }, positional())
        .def(
            "__pow__",
            [](nb::handle self, nb::handle other, nb::handle modulo) {
                return expression_power(self, other, modulo, false);
            },
            positional(), positional() = nb::none())
        .def(
            "__ipow__",
            [](nb::handle self, nb::handle other, nb::handle modulo) {
                return expression_power(self, other, modulo, true);
            },
            positional(), positional() = nb::none())
        .def("__neg__", [](Self self) { return expression_negation(self); })
        // Comparisons build constraints with the receiver on the left.
        .def(operator_method("__eq__", compare<Comparator::Eq>, operand("other", &try_comparison_operand)))
        .def(operator_method("__le__", compare<Comparator::Le>, operand("other", &try_comparison_operand)))
        .def(operator_method("__ge__", compare<Comparator::Ge>, operand("other", &try_comparison_operand)))
        .def("__ne__", &not_equal<PyExpression>, positional())
        .def(method("is_equal", both_read([](const Expression& a, const Expression& b) { return a.eq(b); }),
                    arg<PyExpression>("other")))
        .def(method("equal_contents",
                    both_read([](const Expression& a, const Expression& b) { return a.equal_contents(b); }),
                    arg<PyExpression>("other")));
}

}  // namespace vexa::py
