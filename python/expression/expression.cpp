// PyExpression: creation, term access and the printed form.

#include "engine/io/expression_text.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/bindings.hpp"
#include "python/ffi/objects.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// Copies the linear terms and the environment out under the read side, then builds the Python
// tuples after the read is released, so no Python object is created while the expression is read.
// Each tuple is (variable, bias).
nb::list linear_items(const PyExpression& self) {
    auto [env, items] = self.content.read([](const Expression& e) {
        return std::make_pair(e.env(), std::vector<OneVarTerm>(e.linear().begin(), e.linear().end()));
    });
    nb::list result;
    for (const OneVarTerm& t : items) result.append(nb::make_tuple(make_variable(VarRef(env, t.idx)), t.bias));
    return result;
}

nb::list quadratic_items(const PyExpression& self) {
    auto [env, items] = self.content.read([](const Expression& e) {
        std::vector<PairTerm> pairs;
        // An expression without a quadratic part has a null quadratic(), which gives an empty list
        // rather than an error.
        if (e.quadratic()) pairs.assign(e.quadratic()->begin(), e.quadratic()->end());
        return std::make_pair(e.env(), std::move(pairs));
    });
    nb::list result;
    // Each pair term becomes (row variable, column variable, bias).
    for (const PairTerm& t : items)
        result.append(nb::make_tuple(make_variable(VarRef(env, t.row())), make_variable(VarRef(env, t.col())), t.bias));
    return result;
}

nb::list higher_order_items(const PyExpression& self) {
    auto [env, items] = self.content.read([](const Expression& e) {
        std::vector<std::pair<std::vector<VarId>, double>> terms;
        if (e.higher_order())
            e.higher_order()->for_each([&](std::span<const VarId> ids, double bias) {
                terms.emplace_back(std::vector<VarId>(ids.begin(), ids.end()), bias);
            });
        return std::make_pair(e.env(), std::move(terms));
    });
    nb::list result;
    for (const auto& [ids, bias] : items) {
        nb::list vars;
        for (VarId id : ids) vars.append(make_variable(VarRef(env, id)));
        // Each higher-order term comes out as (list of variables, bias), with the variables in the
        // order for_each gives their ids.
        result.append(nb::make_tuple(vars, bias));
    }
    return result;
}

// Reduces the variables to their ids before the lookup. Only the ids reach the expression, so this
// function does not check which environment a variable belongs to.
double higher_order(const Expression& e, const std::vector<VarRef>& refs) {
    std::vector<VarId> ids;
    ids.reserve(refs.size());
    for (const VarRef& r : refs) ids.push_back(r.id());
    return e.higher_order(ids);
}

// Formats with the Python-facing options; __str__ returns the result.
std::string printed(const Expression& e) {
    std::string out;
    fmt(out, e, FormatOpt::py());
    return out;
}

}  // namespace

// Moves the given environment out of the optional, leaving the caller's argument moved-from. With
// no environment given, it asks for the active one.
ArcEnv environment_or_active(std::optional<ArcEnv>& env) { return env ? std::move(*env) : active_environment(); }

void bind_expression_access(ExpressionClass& cls) {
    using Self = const PyExpression&;
    cls.def(constructor(
                [](std::optional<ArcEnv>& env) {
                    // A new owned expression with no terms in the chosen environment.
                    return PyExpression{{}, ExprContent::own(Expression(environment_or_active(env)))};
                },
                optional_arg<PyEnvironment>("env")))
        .def(static_method(
            "const",
            [](double value, std::optional<ArcEnv>& env) {
                // Adding to 0.0 turns a negative zero into positive zero under IEEE rules, so
                // const(-0.0) stores an offset of 0.0; every other value passes through unchanged.
                return make_expression(Expression(environment_or_active(env), 0.0 + value));
            },
            number("val"), optional_arg<PyEnvironment>("env")))
        .def(method("get_offset", reading([](const Expression& e) { return e.offset(); })))
        .def(method("get_linear", reading([](const Expression& e, VarRef& v) { return e.linear(v.id()); }),
                    arg<PyVariable>("var")))
        .def(method("get_quadratic",
                    reading([](const Expression& e, VarRef& u, VarRef& v) { return e.quadratic(u.id(), v.id()); }),
                    arg<PyVariable>("u"), arg<PyVariable>("v")))
        .def(method("get_higher_order", reading(higher_order), list_of<PyVariable>("vars")))
        .def(method(
            "variables",
            [](Self self) { return variable_list(self.content.read([](const Expression& e) { return e.vars(); })); }))
        .def(getter("num_variables", reading([](const Expression& e) { return e.num_vars(); })))
        .def(getter("environment",
                    [](Self self) {
                        // The environment handle is copied out under the read side and wrapped
                        // into a Python object once the read is released.
                        return make_environment(self.content.read([](const Expression& e) { return ArcEnv(e.env()); }));
                    }))
        .def(method("degree", reading([](const Expression& e) { return e.degree(); })))
        .def(method("is_constant", reading([](const Expression& e) { return e.is_constant(); })))
        .def(method("has_quadratic", reading([](const Expression& e) { return e.has_quadratic(); })))
        .def(method("has_higher_order", reading([](const Expression& e) { return e.has_higher_order(); })))
        .def(method("linear_items", linear_items))
        .def(method("quadratic_items", quadratic_items))
        .def(method("higher_order_items", higher_order_items))
        .def(method("items", [](Self self) { return make_expression_iterator(self.content); }))
        .def(method("__str__", reading(printed)));
}

// Binds the access members first and the capsules after the other member groups; finish_class then
// registers the completed class on the module.
void bind_expression(nb::module_& module) {
    ExpressionClass cls = declare_class<PyExpression>();
    bind_expression_access(cls);
    bind_expression_ops(cls);
    bind_expression_stored(cls);
    bind_expression_fns(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
