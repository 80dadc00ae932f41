// PyExpression: creation, term access and the printed form.

#include "engine/io/expression_text.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/bindings.hpp"
#include "python/utils/guard.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

const ClassSpec EXPRESSION{"PyExpression", "PyExpression(env=None)", Subclassing::Allowed, Exposure::Module, true};

// Runs `read` on the receiver's expression under a shared borrow, the guard
// and the content's read side.
template <class Read>
auto query(const PyExpression& self, Read&& read) {
    SharedBorrow borrow(self);
    return guarded([&] { return self.content.read(read); });
}

nb::list variables_to_list(std::vector<VarRef> vars) {
    nb::list result;
    for (VarRef& var : vars) result.append(make_variable(std::move(var)));
    return result;
}

}  // namespace

ArcEnv environment_or_active(nb::handle env) {
    if (!env.is_none()) return convert_argument("env", [&] { return extract_env_arg(env); });
    return guarded([] { return active_environment(); });
}

void bind_expression_access(ExpressionClass& cls) {
    cls.def(
           "__init__",
           [](PyExpression* self, nb::handle env) {
               ArcEnv chosen = environment_or_active(env);
               guarded([&] { new (self) PyExpression{{}, ExprContent::own(Expression(std::move(chosen)))}; });
           },
           param("env") = nb::none())
        .def_static(
            "const",
            [](nb::handle val, nb::handle env) {
                double value = convert_argument("val", [&] { return extract_float(val); });
                ArcEnv chosen = environment_or_active(env);
                return guarded([&] { return make_expression(Expression(std::move(chosen), 0.0 + value)); });
            },
            param("val"), param("env") = nb::none())
        .def("get_offset", [](const PyExpression& self) { return query(self, [](const Expression& e) { return e.offset(); }); })
        .def(
            "get_linear",
            [](const PyExpression& self, nb::handle var) {
                SharedBorrow borrow(self);
                VarRef v = convert_argument("var", [&] { return extract_var_arg(var); });
                return guarded([&] { return self.content.read([&](const Expression& e) { return e.linear(v.id()); }); });
            },
            param("var"))
        .def(
            "get_quadratic",
            [](const PyExpression& self, nb::handle u, nb::handle v) {
                SharedBorrow borrow(self);
                VarRef a = convert_argument("u", [&] { return extract_var_arg(u); });
                VarRef b = convert_argument("v", [&] { return extract_var_arg(v); });
                return guarded(
                    [&] { return self.content.read([&](const Expression& e) { return e.quadratic(a.id(), b.id()); }); });
            },
            param("u"), param("v"))
        .def(
            "get_higher_order",
            [](const PyExpression& self, nb::handle vars) {
                SharedBorrow borrow(self);
                std::vector<VarRef> refs = convert_argument("vars", [&] { return extract_list(vars, extract_var_arg); });
                return guarded([&] {
                    std::vector<VarId> ids;
                    ids.reserve(refs.size());
                    for (const VarRef& r : refs) ids.push_back(r.id());
                    return self.content.read([&](const Expression& e) { return e.higher_order(ids); });
                });
            },
            param("vars"))
        .def("variables",
             [](const PyExpression& self) {
                 return variables_to_list(query(self, [](const Expression& e) { return e.vars(); }));
             })
        .def_prop_ro("num_variables",
                     [](const PyExpression& self) { return query(self, [](const Expression& e) { return e.num_vars(); }); })
        .def_prop_ro("environment",
                     [](const PyExpression& self) {
                         return make_environment(query(self, [](const Expression& e) { return e.env(); }));
                     })
        .def("degree", [](const PyExpression& self) { return query(self, [](const Expression& e) { return e.degree(); }); })
        .def("is_constant",
             [](const PyExpression& self) { return query(self, [](const Expression& e) { return e.is_constant(); }); })
        .def("has_quadratic",
             [](const PyExpression& self) { return query(self, [](const Expression& e) { return e.has_quadratic(); }); })
        .def("has_higher_order", [](const PyExpression& self) {
            return query(self, [](const Expression& e) { return e.has_higher_order(); });
        })
        .def("linear_items",
             [](const PyExpression& self) {
                 auto [env, items] = query(self, [](const Expression& e) {
                     return std::make_pair(e.env(), std::vector<OneVarTerm>(e.linear().begin(), e.linear().end()));
                 });
                 nb::list result;
                 for (const OneVarTerm& t : items)
                     result.append(nb::make_tuple(make_variable(VarRef(env, t.idx)), t.bias));
                 return result;
             })
        .def("quadratic_items",
             [](const PyExpression& self) {
                 auto [env, items] = query(self, [](const Expression& e) {
                     std::vector<PairTerm> pairs;
                     if (e.quadratic()) pairs.assign(e.quadratic()->begin(), e.quadratic()->end());
                     return std::make_pair(e.env(), std::move(pairs));
                 });
                 nb::list result;
                 for (const PairTerm& t : items)
                     result.append(nb::make_tuple(make_variable(VarRef(env, t.row())),
                                                  make_variable(VarRef(env, t.col())), t.bias));
                 return result;
             })
        .def("higher_order_items",
             [](const PyExpression& self) {
                 auto [env, items] = query(self, [](const Expression& e) {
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
                     result.append(nb::make_tuple(vars, bias));
                 }
                 return result;
             })
        .def("items",
             [](const PyExpression& self) {
                 SharedBorrow borrow(self);
                 return guarded([&] { return make_expression_iterator(self.content); });
             })
        .def("__str__", [](const PyExpression& self) {
            return query(self, [](const Expression& e) {
                std::string out;
                fmt(out, e, FormatOpt::py());
                return out;
            });
        });
}

void bind_expression(nb::module_& module) {
    ExpressionClass cls = declare_class<PyExpression>(EXPRESSION);
    bind_expression_access(cls);
    bind_expression_ops(cls);
    bind_expression_fns(cls);
    finish_class(module, cls, EXPRESSION);
}

}  // namespace vexa::py
