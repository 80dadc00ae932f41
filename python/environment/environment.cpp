#include "python/environment/environment.hpp"

#include "engine/io/environment_text.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/errors/exceptions.hpp"
#include "python/utils/guard.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

const ClassSpec ENVIRONMENT{"PyEnvironment", "PyEnvironment()", Subclassing::Final, Exposure::Module, true};

// The active environment of a thread. The flag outlives the slot, so a use
// while the thread is ending is caught instead of touching a destroyed slot.
thread_local bool slot_released = false;
struct ActiveSlot {
    std::optional<ArcEnv> env;
    ~ActiveSlot() { slot_released = true; }
};
thread_local ActiveSlot active_slot;

ActiveSlot& slot() {
    check(!slot_released, "the active environment of this thread was already released");
    return active_slot;
}

}  // namespace

nb::object make_environment(ArcEnv env) { return nb::cast(PyEnvironment{{}, std::move(env)}); }

ArcEnv extract_env_arg(nb::handle object) {
    return extract_with_fallback<PyEnvironment>(object, "_env", "Expected (Py)Environment",
                                                [](const PyEnvironment& e) { return e.env; });
}

std::optional<ArcEnv> try_env_arg(nb::handle object) {
    Found<PyEnvironment> found = find_with_fallback<PyEnvironment>(object, "_env");
    if (!found) return std::nullopt;
    return found.instance->env;
}

std::optional<ArcEnv> active_environment_if_any() { return slot().env; }

ArcEnv active_environment() {
    std::optional<ArcEnv> env = active_environment_if_any();
    if (!env) raise(ExcClass::NoActiveEnvironmentFound, "no active environment found.");
    return std::move(*env);
}

void bind_environment(nb::module_& module) {
    auto cls = declare_class<PyEnvironment>(ENVIRONMENT);
    cls.def("__init__", [](PyEnvironment* self) { guarded([&] { new (self) PyEnvironment{{}, ArcEnv::make_default()}; }); })
        .def_static("_from_ctx", [] { return guarded([] { return make_environment(active_environment()); }); })
        .def_prop_ro("id",
                     [](const PyEnvironment& self) {
                         SharedBorrow borrow(self);
                         return guarded([&] { return self.env.id(); });
                     })
        .def_prop_ro("num_variables",
                     [](const PyEnvironment& self) {
                         SharedBorrow borrow(self);
                         return guarded([&] { return self.env.len(); });
                     })
        .def(
            "get_variable",
            [](const PyEnvironment& self, nb::handle name) {
                SharedBorrow borrow(self);
                std::string text = convert_argument("name", [&] { return extract_text(name); });
                return guarded([&] { return make_variable(self.env.lookup(text)); });
            },
            param("name"))
        .def("variables",
             [](const PyEnvironment& self) {
                 SharedBorrow borrow(self);
                 return guarded([&] {
                     std::vector<VarRef> vars = self.env.vars();
                     nb::list result;
                     for (VarRef& var : vars) result.append(make_variable(std::move(var)));
                     return result;
                 });
             })
        .def(
            "__contains__",
            [](const PyEnvironment& self, nb::handle varname) {
                SharedBorrow borrow(self);
                std::string text = convert_argument("varname", [&] { return extract_text(varname); });
                return guarded([&] { return self.env.contains(text); });
            },
            param("varname"))
        .def(
            "equal_contents",
            [](const PyEnvironment& self, nb::handle other) {
                SharedBorrow borrow(self);
                ArcEnv theirs = convert_argument("other", [&] { return extract_env_arg(other); });
                return guarded([&] { return self.env.equal_contents(theirs); });
            },
            param("other"))
        .def(
            "__eq__",
            [](const PyEnvironment& self, nb::handle other) -> nb::object {
                if (self.borrow.exclusively_borrowed()) return not_implemented();
                std::optional<ArcEnv> theirs = try_env_arg(other);
                if (!theirs) return not_implemented();
                SharedBorrow borrow(self);
                return guarded([&] {
                    return nb::bool_(self.env.id() == theirs->id() && self.env.equal_contents(*theirs));
                });
            },
            param("other"))
        .def(
            "__ne__", [](nb::handle self, nb::handle other) { return !truth_of_equality(self, other); },
            param("other"))
        .def("__str__",
             [](const PyEnvironment& self) {
                 SharedBorrow borrow(self);
                 return guarded([&] {
                     std::string out;
                     fmt(out, *self.env.read(), FormatOpt::py());
                     return out;
                 });
             })
        .def("__enter__",
             [](const PyEnvironment& self) {
                 SharedBorrow borrow(self);
                 return guarded([&] {
                     ActiveSlot& active = slot();
                     if (active.env)
                         raise(ExcClass::MultipleActiveEnvironments, "multiple active environments are not allowed");
                     active.env = self.env;
                     return make_environment(self.env);
                 });
             })
        .def(
            "__exit__",
            [](const PyEnvironment& self, nb::handle, nb::handle, nb::handle) {
                SharedBorrow borrow(self);
                guarded([&] { slot().env.reset(); });
            },
            param("_exc_type"), param("_exc_value"), param("_traceback"));
    finish_class(module, cls, ENVIRONMENT);
}

}  // namespace vexa::py
