// PyExpression.items() and the term classes it yields: PyConstant,
// PyLinear, PyQuadratic and PyHigherOrder, as pairs (term, coefficient).

#include "python/expression/content.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// Turns an expression's content into a Python iterator of (term, coefficient) tuples.
// make_expression_iterator drains every item the walk yields into a vector up front, so the
// iterator afterwards holds only its own items and a position. Each __next__ takes the item at
// position and moves its variables into a term object whose class depends on how many variables
// the item has: none, one, two, or more. It then pairs that term with the item's bias. The Linear,
// Quadratic and HigherOrder classes expose their variables through getters and __match_args__, so
// a Python match statement can destructure them.
struct PyExpressionIterator : Instance {
    static constexpr ClassId CLASS = ClassId::ExpressionIterator;
    std::vector<ExpressionItem> items;
    std::size_t position = 0;
};

struct PyConstant : Instance {
    static constexpr ClassId CLASS = ClassId::Constant;
};
struct PyLinear : Instance {
    static constexpr ClassId CLASS = ClassId::Linear;
    VarRef var;
};
struct PyQuadratic : Instance {
    static constexpr ClassId CLASS = ClassId::Quadratic;
    VarRef var_a;
    VarRef var_b;
};
struct PyHigherOrder : Instance {
    static constexpr ClassId CLASS = ClassId::HigherOrder;
    std::vector<VarRef> vars;
};

// Comma-separated names for HigherOrder's __str__. The separator is added before every name but
// the first, so variables x, y, z give "x, y, z", and an empty list gives an empty string.
std::string joined_names(const std::vector<VarRef>& vars) {
    std::string out;
    for (const VarRef& var : vars) {
        if (!out.empty()) out += ", ";
        out += var.name();
    }
    return out;
}

// Moves the item's variables out into the term object, which leaves the item's vars hollow. This
// is allowed because position only grows, so each item is read once. An item with four variables
// falls to the default case and becomes one HigherOrder holding all four.
nb::object term_object(ExpressionItem& item) {
    switch (item.vars.size()) {
    case 0: return make_object(PyConstant{});
    case 1: return make_object(PyLinear{{}, std::move(item.vars[0])});
    case 2: return make_object(PyQuadratic{{}, std::move(item.vars[0]), std::move(item.vars[1])});
    default: return make_object(PyHigherOrder{{}, std::move(item.vars)});
    }
}

nb::object next_term(PyExpressionIterator& self) {
    // Once position reaches the end, every later call raises StopIteration again, which is what
    // Python requires of an exhausted iterator.
    if (self.position >= self.items.size()) throw nb::stop_iteration();
    ExpressionItem& item = self.items[self.position++];
    double bias = item.bias;
    return nb::make_tuple(term_object(item), bias);
}

}  // namespace

// The walk runs inside content.read and stops when next() returns an empty optional. An expression
// with no terms gives an iterator that stops at once.
nb::object make_expression_iterator(const ExprContent& content) {
    PyExpressionIterator iterator;
    content.read([&](const Expression& e) {
        ExpressionItems walk(e);
        while (std::optional<ExpressionItem> item = walk.next()) iterator.items.push_back(std::move(*item));
    });
    return make_object(std::move(iterator));
}

void bind_expression_iteration(nb::module_& module) {
    auto iterator = declare_class<PyExpressionIterator>();
    // __iter__ hands back a new reference to the iterator itself, so it works in a for loop.
    // __next__ is bound as a changing method because it advances position.
    iterator.def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def(changing_method("__next__", next_term));
    finish_class(module, iterator);

    auto constant = declare_class<PyConstant>();
    constant.def(method("__str__", [](const PyConstant&) { return std::string("Constant()"); }));
    finish_class(module, constant);

    auto linear = declare_class<PyLinear>();
    linear.def(getter("var", [](const PyLinear& self) { return make_variable(self.var); }))
        .def(method("__str__", [](const PyLinear& self) { return "Linear(" + self.var.name() + ")"; }));
    // With __match_args__, `case Linear(v)` binds v to the result of the var getter; Quadratic and
    // HigherOrder below do the same with their getters.
    linear.attr("__match_args__") = nb::make_tuple("var");
    finish_class(module, linear);

    auto quadratic = declare_class<PyQuadratic>();
    quadratic.def(getter("var_a", [](const PyQuadratic& self) { return make_variable(self.var_a); }))
        .def(getter("var_b", [](const PyQuadratic& self) { return make_variable(self.var_b); }))
        .def(method("__str__", [](const PyQuadratic& self) {
            return "Quadratic(" + self.var_a.name() + ", " + self.var_b.name() + ")";
        }));
    quadratic.attr("__match_args__") = nb::make_tuple("var_a", "var_b");
    finish_class(module, quadratic);

    auto higher_order = declare_class<PyHigherOrder>();
    higher_order.def(getter("vars", [](const PyHigherOrder& self) { return variable_list(self.vars); }))
        .def(method("__str__",
                    [](const PyHigherOrder& self) { return "HigherOrder(" + joined_names(self.vars) + ")"; }));
    higher_order.attr("__match_args__") = nb::make_tuple("vars");
    finish_class(module, higher_order);
}

}  // namespace vexa::py
