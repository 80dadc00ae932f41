/*
 * Registers the Python class for variable references. The constructor inserts a new variable into
 * a given environment, or into the active one, and hands back a reference to it. Each getter,
 * `__hash__`, `__str__` and `__repr__` first checks that the variable still exists, then reads its
 * current data through the reference. The operators and capsules are attached before
 * `finish_class` completes the class. `make_variable` and `variable_list` wrap engine references
 * into Python objects for the rest of the bindings.
 */
#include "python/variable/variable.hpp"

#include "engine/io/variable_text.hpp"
#include "python/bounds/bounds.hpp"
#include "python/environment/environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/ffi/objects.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// A member that reads the variable: the variable must still exist.
template <class Read>
auto living(Read read) {
    // The wrapper runs `check_living` before every read, so a removed variable raises instead of
    // giving stale data.
    return [read](const PyVariable& self) {
        self.var.check_living();
        return read(self.var);
    };
}

PyVariable create(std::string& name, Vtype vtype, std::optional<SharedBounds>& bounds, std::optional<ArcEnv>& env) {
    // The partner of a binary variable can only come from inversion, so InvertedBinary is refused
    // here before any environment is touched.
    if (vtype == Vtype::InvertedBinary)
        throw VexaModelError(ErrorKind::UnsupportedOperation,
                             "cannot create an inverted binary variable directly. Use the '.inv` method or the '~' "
                             "operator.");
    // A given environment is moved out of its optional; without one the variable goes into
    // `active_environment()`. Absent bounds stay nullopt, so `insert` receives no lazy bounds.
    ArcEnv target = env ? std::move(*env) : active_environment();
    std::optional<LazyBounds> lazy;
    if (bounds) lazy = to_lazy(*bounds);
    return PyVariable{{}, target.insert(name, vtype, lazy)};
}

std::int64_t hash_of(const VarRef& v) {
    auto hash = static_cast<std::int64_t>(v.hash());
    // CPython reserves -1 as the error result of a hash slot, so a hash of -1 is reported as -2.
    return hash == -1 ? std::int64_t{-2} : hash;
}

std::string printed(const VarRef& v) {
    std::string out;
    fmt(out, v, FormatOpt::py());
    return out;
}

std::string debug_text(const VarRef& v) {
    std::string out;
    dbg(out, v, FormatOpt::py());
    return out;
}

}  // namespace

nb::object make_variable(VarRef var) { return make_object(PyVariable{{}, std::move(var)}); }

nb::list variable_list(std::vector<VarRef> vars) {
    nb::list result;
    for (VarRef& var : vars) result.append(make_variable(std::move(var)));
    return result;
}

void bind_variable(nb::module_& module) {
    auto cls = declare_class<PyVariable>();
    cls.def(constructor(create, text("name"), param("vtype", &extract_vtype), optional_arg<PyBounds>("bounds"),
                        optional_arg<PyEnvironment>("env")))
        .def(getter("id", living([](const VarRef& v) { return v.id(); })))
        .def(getter("name", living([](const VarRef& v) { return v.name(); })))
        .def(getter("vtype", living([](const VarRef& v) { return to_python(v.vtype()); })))
        .def(getter("bounds", living([](const VarRef& v) { return make_bounds(v.bounds()); })))
        .def(getter("environment", living([](const VarRef& v) { return make_environment(v.env()); })))
        .def(method("__hash__", living(hash_of)))
        .def(method("__str__", living(printed)))
        .def(method("__repr__", living(debug_text)));
    bind_variable_ops(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
