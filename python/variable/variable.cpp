#include "python/variable/variable.hpp"

#include "engine/io/variable_text.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/bounds/bounds.hpp"
#include "python/environment/environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/types/enums.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {
namespace {

const ClassSpec VARIABLE{"PyVariable", "PyVariable(name, vtype, bounds=None, env=None)"};

template <class Read>
auto read_living(const PyVariable& self, Read&& read) {
    SharedBorrow borrow(self);
    return guarded([&] {
        self.var.check_living();
        return read(self.var);
    });
}

}  // namespace

nb::object make_variable(VarRef var) { return nb::cast(PyVariable{{}, std::move(var)}); }

VarRef extract_var_arg(nb::handle object) {
    return extract_with_fallback<PyVariable>(object, "_v", "Expected (Py)Variable",
                                             [](const PyVariable& v) { return v.var; });
}

const PyVariable* find_var_arg(nb::handle object, nb::object& holder) {
    Found<PyVariable> found = find_with_fallback<PyVariable>(object, "_v");
    holder = std::move(found.holder);
    return found.instance;
}

void bind_variable(nb::module_& module) {
    auto cls = declare_class<PyVariable>(VARIABLE);
    cls.def(
           "__init__",
           [](PyVariable* self, nb::handle name, nb::handle vtype, nb::handle bounds, nb::handle env) {
               std::string text = convert_argument("name", [&] { return extract_text(name); });
               Vtype type = convert_argument("vtype", [&] { return extract_vtype(vtype); });
               std::optional<SharedBounds> given_bounds;
               if (!bounds.is_none())
                   given_bounds = convert_argument("bounds", [&] { return extract_bounds_arg(bounds); });
               std::optional<ArcEnv> given_env;
               if (!env.is_none()) given_env = convert_argument("env", [&] { return extract_env_arg(env); });
               guarded([&] {
                   if (type == Vtype::InvertedBinary)
                       throw VexaModelError(ErrorKind::UnsupportedOperation,
                                            "cannot create an inverted binary variable directly. Use the '.inv` "
                                            "method or the '~' operator.");
                   ArcEnv target = given_env ? std::move(*given_env) : active_environment();
                   std::optional<LazyBounds> lazy;
                   if (given_bounds) lazy = to_lazy(*given_bounds);
                   new (self) PyVariable{{}, target.insert(text, type, lazy)};
               });
           },
           param("name"), param("vtype"), param("bounds") = nb::none(), param("env") = nb::none())
        .def_prop_ro("id", [](const PyVariable& self) { return read_living(self, [](const VarRef& v) { return v.id(); }); })
        .def_prop_ro("name",
                     [](const PyVariable& self) { return read_living(self, [](const VarRef& v) { return v.name(); }); })
        .def_prop_ro("vtype", [](const PyVariable& self) {
            return read_living(self, [](const VarRef& v) { return to_python(v.vtype()); });
        })
        .def_prop_ro("bounds", [](const PyVariable& self) {
            return read_living(self, [](const VarRef& v) { return make_bounds(v.bounds()); });
        })
        .def_prop_ro("environment", [](const PyVariable& self) {
            return read_living(self, [](const VarRef& v) { return make_environment(v.env()); });
        })
        .def("__hash__",
             [](const PyVariable& self) {
                 return read_living(self, [](const VarRef& v) {
                     auto hash = static_cast<std::int64_t>(v.hash());
                     return hash == -1 ? std::int64_t{-2} : hash;
                 });
             })
        .def("__str__",
             [](const PyVariable& self) {
                 return read_living(self, [](const VarRef& v) {
                     std::string out;
                     fmt(out, v, FormatOpt::py());
                     return out;
                 });
             })
        .def("__repr__", [](const PyVariable& self) {
            return read_living(self, [](const VarRef& v) {
                std::string out;
                dbg(out, v, FormatOpt::py());
                return out;
            });
        });
    bind_variable_ops(cls);
    finish_class(module, cls, VARIABLE);
}

}  // namespace vexa::py
