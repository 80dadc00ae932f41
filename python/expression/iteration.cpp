// PyExpression.items() and the term classes it yields: PyConstant,
// PyLinear, PyQuadratic and PyHigherOrder, as pairs (term, coefficient).

#include "python/expression/content.hpp"
#include "python/utils/guard.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

struct PyExpressionIterator : Instance {
    std::vector<ExpressionItem> items;
    std::size_t position = 0;
};

struct PyConstant : Instance {};
struct PyLinear : Instance {
    VarRef var;
};
struct PyQuadratic : Instance {
    VarRef var_a;
    VarRef var_b;
};
struct PyHigherOrder : Instance {
    std::vector<VarRef> vars;
};

const ClassSpec ITERATOR{"PyExpressionIterator"};
const ClassSpec CONSTANT{"PyConstant", nullptr, Subclassing::Allowed};
const ClassSpec LINEAR{"PyLinear", nullptr, Subclassing::Allowed};
const ClassSpec QUADRATIC{"PyQuadratic", nullptr, Subclassing::Allowed};
const ClassSpec HIGHER_ORDER{"PyHigherOrder", nullptr, Subclassing::Allowed};

std::string joined_names(const std::vector<VarRef>& vars) {
    std::string out;
    for (const VarRef& var : vars) {
        if (!out.empty()) out += ", ";
        out += var.name();
    }
    return out;
}

nb::object term_object(ExpressionItem& item) {
    switch (item.vars.size()) {
    case 0: return nb::cast(PyConstant{});
    case 1: return nb::cast(PyLinear{{}, std::move(item.vars[0])});
    case 2: return nb::cast(PyQuadratic{{}, std::move(item.vars[0]), std::move(item.vars[1])});
    default: return nb::cast(PyHigherOrder{{}, std::move(item.vars)});
    }
}

template <class T, class Text>
void def_str(nb::class_<T>& cls, Text text) {
    cls.def("__str__", [text](const T& self) {
        SharedBorrow borrow(self);
        return guarded([&] { return text(self); });
    });
}

}  // namespace

nb::object make_expression_iterator(const ExprContent& content) {
    PyExpressionIterator iterator;
    content.read([&](const Expression& e) {
        ExpressionItems walk(e);
        while (std::optional<ExpressionItem> item = walk.next()) iterator.items.push_back(std::move(*item));
    });
    return nb::cast(std::move(iterator));
}

void bind_expression_iteration(nb::module_& module) {
    auto iterator = declare_class<PyExpressionIterator>(ITERATOR);
    iterator.def("__iter__", [](nb::handle self) { return nb::borrow(self); })
        .def("__next__", [](PyExpressionIterator& self) -> nb::object {
            ExclusiveBorrow borrow(self);
            return guarded([&]() -> nb::object {
                if (self.position >= self.items.size()) throw nb::stop_iteration();
                ExpressionItem& item = self.items[self.position++];
                double bias = item.bias;
                return nb::make_tuple(term_object(item), bias);
            });
        });
    finish_class(module, iterator, ITERATOR);

    auto constant = declare_class<PyConstant>(CONSTANT);
    def_str(constant, [](const PyConstant&) { return std::string("Constant()"); });
    finish_class(module, constant, CONSTANT);

    auto linear = declare_class<PyLinear>(LINEAR);
    linear.def_prop_ro("var", [](const PyLinear& self) {
        SharedBorrow borrow(self);
        return guarded([&] { return make_variable(self.var); });
    });
    def_str(linear, [](const PyLinear& self) { return "Linear(" + self.var.name() + ")"; });
    linear.attr("__match_args__") = nb::make_tuple("var");
    finish_class(module, linear, LINEAR);

    auto quadratic = declare_class<PyQuadratic>(QUADRATIC);
    quadratic
        .def_prop_ro("var_a",
                     [](const PyQuadratic& self) {
                         SharedBorrow borrow(self);
                         return guarded([&] { return make_variable(self.var_a); });
                     })
        .def_prop_ro("var_b", [](const PyQuadratic& self) {
            SharedBorrow borrow(self);
            return guarded([&] { return make_variable(self.var_b); });
        });
    def_str(quadratic,
            [](const PyQuadratic& self) { return "Quadratic(" + self.var_a.name() + ", " + self.var_b.name() + ")"; });
    quadratic.attr("__match_args__") = nb::make_tuple("var_a", "var_b");
    finish_class(module, quadratic, QUADRATIC);

    auto higher_order = declare_class<PyHigherOrder>(HIGHER_ORDER);
    higher_order.def_prop_ro("vars", [](const PyHigherOrder& self) {
        SharedBorrow borrow(self);
        return guarded([&] {
            nb::list result;
            for (const VarRef& var : self.vars) result.append(make_variable(var));
            return result;
        });
    });
    def_str(higher_order, [](const PyHigherOrder& self) { return "HigherOrder(" + joined_names(self.vars) + ")"; });
    higher_order.attr("__match_args__") = nb::make_tuple("vars");
    finish_class(module, higher_order, HIGHER_ORDER);
}

}  // namespace vexa::py
