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

// Implements PyExpression's arithmetic and comparison members on top of the engine's apply,
// apply_in_place, pow and negation. Each operator first tries to borrow the receiver's content and
// convert the other operand. The borrow is shared for new results, and exclusive for in-place
// forms and power. A failed borrow or an unconvertible operand gives NotImplemented, so Python can
// try the other operand; engine errors go through guarded. In-place forms change the receiver's
// content and return the same object. ==, <= and >= build constraints, not booleans, while
// is_equal and equal_contents read both expressions and return the engine's answer.
nb::object expression_operator(const PyExpression& self, nb::handle other, Op op) {
    TryBorrow borrow = TryBorrow::shared(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    return guarded([&] { return make_expression(apply(op, self.content, *operand)); });
}

nb::object expression_in_place(const PyExpression& self, nb::handle self_object, nb::handle other, Op op) {
    // The content is written, so the borrow must be exclusive. If it cannot be had, NotImplemented
    // lets Python fall back to the binary operator methods, which build a new expression.
    TryBorrow borrow = TryBorrow::exclusive(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    guarded([&] { apply_in_place(op, self.content, *operand); });
    // Returns the receiver itself, so `e += x` leaves e bound to the same object, now changed.
    return nb::borrow(self_object);
}

nb::object expression_power(const PyExpression& self, nb::handle self_object, nb::handle other, nb::handle modulo,
                            bool in_place) {
    // The borrow is exclusive even when in_place is false.
    TryBorrow borrow = TryBorrow::exclusive(self);
    if (!borrow) return not_implemented();
    // The conversions decline quietly; the checks after them raise.
    std::optional<std::int64_t> exponent = try_i64(other);
    if (!exponent) return not_implemented();
    std::optional<std::int64_t> modulus;
    // None means no modulus. Any other value must convert to an integer, or the whole call returns
    // NotImplemented.
    if (!modulo.is_none()) {
        modulus = try_i64(modulo);
        if (!modulus) return not_implemented();
    }
    return guarded([&]() -> nb::object {
        // A modulus that did convert still raises here, so pow(e, 2, 7) reports an unsupported
        // parameter.
        if (modulus) raise(ExcClass::VexaModel, "the 'modulo' parameter is not supported.");
        // Negative exponents raise before the cast, so the uint64 conversion only sees values of 0
        // or more; -1 cast unchecked would become 2^64-1.
        if (*exponent < 0) raise_negative(std::to_string(*exponent));
        auto n = static_cast<std::uint64_t>(*exponent);
        if (in_place) {
            self.content.write([&](Expression& e) { pow_assign(e, n); });
            return nb::borrow(self_object);
        }
        return make_expression(self.content.read([&](const Expression& e) { return pow(e, n); }));
    });
}

nb::object expression_negation(const PyExpression& self) {
    // Negation has no NotImplemented path: it always reads the content and negates it into a new
    // expression.
    SharedBorrow borrow(self);
    return guarded([&] { return make_expression(self.content.read([](const Expression& e) { return -e; })); });
}

namespace {

using Self = nb::handle_t<PyExpression>;

// The operator methods. The binding checked the receiver's class.
template <Op op>
nb::object binary_method(Self self, nb::handle other) {
    return expression_operator(find_or_raise<PyExpression>(self), other, op);
}

template <Op op>
nb::object in_place_method(Self self, nb::handle other) {
    return expression_in_place(find_or_raise<PyExpression>(self), self, other, op);
}

// Bound with an unchecked receiver: one of another class declines.
template <bool in_place>
nb::object power_method(nb::handle self, nb::handle other, nb::handle modulo) {
    // find gives null for a receiver of another class, and that case returns NotImplemented
    // instead of raising.
    const PyExpression* receiver = find<PyExpression>(self);
    return receiver ? expression_power(*receiver, self, other, modulo, in_place) : not_implemented();
}

// A member body comparing the receiver with another expression, both read.
// A model's objective is read first and compared as the first operand when
// exactly one of the two is such a view.
template <class Compare>
auto both_read(Compare compare) {
    return [compare](const PyExpression& self, ExprContent& other) {
        // swap is true only when other is a model's objective and self is not. When both or
        // neither are views, the receiver stays first.
        const bool swap = other.is_model_view() && !self.content.is_model_view();
        const ExprContent& first = swap ? other : self.content;
        const ExprContent& second = swap ? self.content : other;
        // The second content is read inside the first one's read, so both expressions are readable
        // while compare runs.
        return first.read(
            [&](const Expression& a) { return second.read([&](const Expression& b) { return compare(a, b); }); });
    };
}

// ==, <= and >=: a new constraint `receiver cmp operand`.
template <Comparator comparator>
nb::object compare(const PyExpression& self, ComparisonOperand& other) {
    // Operand(self.content) puts the receiver on the left, so `e <= 3` gives the constraint e <=
    // 3. other's name is moved in as the constraint's name.
    return make_constraint(build_constraint(Operand(self.content), other.operand, comparator, std::move(other.name)));
}

}  // namespace

// __radd__ and __rmul__ reuse Add and Mul because the order of the operands does not change the
// result. __rsub__ uses ReflectedSub, so 5 - e is not computed as e - 5.
void bind_expression_ops(ExpressionClass& cls) {
    // Operands by position only, as the interpreter's own slot wrappers take them.
    cls.def("__add__", &binary_method<Op::Add>, positional())
        .def("__radd__", &binary_method<Op::Add>, positional())
        .def("__sub__", &binary_method<Op::Sub>, positional())
        .def("__rsub__", &binary_method<Op::ReflectedSub>, positional())
        .def("__mul__", &binary_method<Op::Mul>, positional())
        .def("__rmul__", &binary_method<Op::Mul>, positional())
        .def("__iadd__", &in_place_method<Op::Add>, positional())
        .def("__isub__", &in_place_method<Op::Sub>, positional())
        .def("__imul__", &in_place_method<Op::Mul>, positional())
        .def("__pow__", &power_method<false>, positional(), positional() = nb::none())
        .def("__ipow__", &power_method<true>, positional(), positional() = nb::none())
        .def("__neg__", [](Self self) { return expression_negation(find_or_raise<PyExpression>(self)); })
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
