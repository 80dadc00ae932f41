// PyExpression operators: +, -, *, ** with their reflected and in-place
// forms, negation, and the comparisons.

#include "engine/core/ops.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/constraint/constraint.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/bindings.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

enum class Op { Add, Sub, Mul };

// A new expression: `e` combined with the operand. The receiver is read-locked
// first, an expression operand inside it (readers share, so x + x works).
Expression combine(const ExprContent& receiver, const Operand& operand, Op op) {
    return receiver.read([&](const Expression& e) -> Expression {
        return std::visit(
            [&](const auto& value) -> Expression {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, ExprContent>) {
                    return value.read([&](const Expression& r) -> Expression {
                        switch (op) {
                        case Op::Add: return e + r;
                        case Op::Sub: return e - r;
                        case Op::Mul: return e * r;
                        }
                        raise_fault("unknown operator");
                    });
                } else {
                    switch (op) {
                    case Op::Add: return e + value;
                    case Op::Sub: return e - value;
                    case Op::Mul: return Expression(e) * value;
                    }
                    raise_fault("unknown operator");
                }
            },
            operand);
    });
}

template <class Value>
void apply_in_place(Expression& e, const Value& value, Op op) {
    switch (op) {
    case Op::Add: add_assign(e, value); return;
    case Op::Sub: sub_assign(e, value); return;
    case Op::Mul: mul_assign(e, value); return;
    }
    raise_fault("unknown operator");
}

// e op= operand; an expression operand is read under its own read side.
void apply_operand(Expression& e, const Operand& operand, Op op) {
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, ExprContent>)
                value.read([&](const Expression& r) { apply_in_place(e, r, op); });
            else
                apply_in_place(e, value, op);
        },
        operand);
}

// Changes the receiver in place under its write side. An operand that shares
// the receiver's object is copied first: the write side excludes every
// reader, and the receiver must not be read while it changes.
void combine_in_place(const ExprContent& receiver, const Operand& operand, Op op) {
    const auto* content = std::get_if<ExprContent>(&operand);
    if (content && content->same_object(receiver)) {
        Expression copy = content->copy_out();
        receiver.write([&](Expression& e) { apply_in_place(e, copy, op); });
        return;
    }
    receiver.write([&](Expression& e) { apply_operand(e, operand, op); });
}

nb::object binary(const PyExpression& self, nb::handle other, Op op) {
    TryBorrow borrow = TryBorrow::shared(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    return guarded([&] { return make_expression(combine(self.content, *operand, op)); });
}

nb::object in_place(nb::handle self_handle, nb::handle other, Op op) {
    const PyExpression* receiver = instance_of<PyExpression>(self_handle);
    if (!receiver) return not_implemented();
    const PyExpression& self = *receiver;
    TryBorrow borrow = TryBorrow::exclusive(self);
    if (!borrow) return not_implemented();
    std::optional<Operand> operand = try_operand(other);
    if (!operand) return not_implemented();
    guarded([&] { combine_in_place(self.content, *operand, op); });
    return nb::borrow(self_handle);
}


nb::object power(nb::handle self_handle, nb::handle other, nb::handle modulo, bool in_place_form) {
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
        if (in_place_form) {
            self.content.write([&](Expression& e) { pow_assign(e, n); });
            return nb::borrow(self_handle);
        }
        return make_expression(self.content.read([&](const Expression& e) { return pow(e, n); }));
    });
}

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

void add_in_place(const ExprContent& receiver, const Operand& operand) {
    combine_in_place(receiver, operand, Op::Add);
}

void add_operand(Expression& expression, const Operand& operand) { apply_operand(expression, operand, Op::Add); }

void bind_expression_ops(ExpressionClass& cls) {
    cls.def(
           "__add__", [](const PyExpression& self, nb::handle rhs) { return binary(self, rhs, Op::Add); },
           param("rhs"))
        .def(
            "__radd__", [](const PyExpression& self, nb::handle lhs) { return binary(self, lhs, Op::Add); },
            param("lhs"))
        .def(
            "__sub__", [](const PyExpression& self, nb::handle rhs) { return binary(self, rhs, Op::Sub); },
            param("rhs"))
        .def(
            "__rsub__",
            [](const PyExpression& self, nb::handle lhs) -> nb::object {
                TryBorrow borrow = TryBorrow::shared(self);
                if (!borrow) return not_implemented();
                std::optional<Operand> operand = try_operand(lhs);
                if (!operand) return not_implemented();
                return guarded([&] {
                    Expression negated = self.content.read([](const Expression& e) { return -e; });
                    apply_operand(negated, *operand, Op::Add);
                    return make_expression(std::move(negated));
                });
            },
            param("lhs"))
        .def(
            "__mul__", [](const PyExpression& self, nb::handle rhs) { return binary(self, rhs, Op::Mul); },
            param("rhs"))
        .def(
            "__rmul__", [](const PyExpression& self, nb::handle lhs) { return binary(self, lhs, Op::Mul); },
            param("lhs"))
        .def(
            "__iadd__", [](nb::handle self, nb::handle rhs) { return in_place(self, rhs, Op::Add); }, param("rhs"))
        .def(
            "__isub__", [](nb::handle self, nb::handle rhs) { return in_place(self, rhs, Op::Sub); }, param("rhs"))
        .def(
            "__imul__", [](nb::handle self, nb::handle rhs) { return in_place(self, rhs, Op::Mul); }, param("rhs"))
        .def(
            "__pow__",
            [](nb::handle self, nb::handle other, nb::handle modulo) { return power(self, other, modulo, false); },
            param("other"), param("modulo") = nb::none())
        .def(
            "__ipow__",
            [](nb::handle self, nb::handle other, nb::handle modulo) { return power(self, other, modulo, true); },
            param("other"), param("modulo") = nb::none())
        .def(method("__neg__", [](const PyExpression& self) {
            return make_expression(self.content.read([](const Expression& e) { return -e; }));
        }))
        // Comparisons build constraints with the receiver on the left.
        .def(operator_method("__eq__", compare<Comparator::Eq>, operand("other", &try_comparison_operand)))
        .def(operator_method("__le__", compare<Comparator::Le>, operand("other", &try_comparison_operand)))
        .def(operator_method("__ge__", compare<Comparator::Ge>, operand("other", &try_comparison_operand)))
        .def(
            "__ne__", &not_equal<PyExpression>,
            param("other"))
        .def(method("is_equal", both_read([](const Expression& a, const Expression& b) { return a.eq(b); }),
                    arg<PyExpression>("other")))
        .def(method("equal_contents",
                    both_read([](const Expression& a, const Expression& b) { return a.equal_contents(b); }),
                    arg<PyExpression>("other")));
}

}  // namespace vexa::py
