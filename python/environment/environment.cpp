/*
 * Binds the Python Environment class over a shared ArcEnv and keeps a per-thread active
 * environment in a thread-local slot. Entering a with block stores the environment in the slot and
 * refuses a second one, and exiting clears it. active_environment and active_environment_if_any
 * read that slot for code that needs the current environment, and _from_ctx exposes it to Python.
 * Equality requires both the same id and equal contents.
 */
#include "python/environment/environment.hpp"

#include "engine/io/environment_text.hpp"
#include "python/errors/exceptions.hpp"
#include "python/ffi/objects.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

// The active environment of a thread. The flag outlives the slot, so a use
// while the thread is ending is caught instead of touching a destroyed slot.
thread_local bool slot_released = false;
struct ActiveSlot {
    std::optional<ArcEnv> env;
    // The destructor sets the flag, so any later call to slot() on this thread fails its check
    // instead of using the destroyed slot.
    ~ActiveSlot() { slot_released = true; }
};
thread_local ActiveSlot active_slot;

ActiveSlot& slot() {
    check(!slot_released, "the active environment of this thread was already released");
    return active_slot;
}

// The return value is a new Python object over the same environment, not self.
nb::object enter(const PyEnvironment& self) {
    ActiveSlot& active = slot();
    // A second entry is refused even when it is the same environment entered again, so with blocks
    // cannot be nested.
    if (active.env) raise(ExcClass::MultipleActiveEnvironments, "multiple active environments are not allowed");
    active.env = self.env;
    return make_environment(self.env);
}

nb::list variables(const PyEnvironment& self) { return variable_list(self.env.vars()); }

std::string printed(const PyEnvironment& self) {
    std::string out;
    fmt(out, *self.env.read(), FormatOpt::py());
    return out;
}

// Two environments with equal contents but different ids compare unequal.
bool equals(const PyEnvironment& self, const ArcEnv& other) {
    return self.env.id() == other.id() && self.env.equal_contents(other);
}

}  // namespace

nb::object make_environment(ArcEnv env) { return make_object(PyEnvironment{{}, std::move(env)}); }

std::optional<ArcEnv> active_environment_if_any() { return slot().env; }

ArcEnv active_environment() {
    std::optional<ArcEnv> env = active_environment_if_any();
    if (!env) raise(ExcClass::NoActiveEnvironmentFound, "no active environment found.");
    return std::move(*env);
}

void bind_environment(nb::module_& module) {
    auto cls = declare_class<PyEnvironment>();
    using Self = const PyEnvironment&;
    // A newly constructed environment is a default one and is not made active.
    cls.def(constructor([] { return PyEnvironment{{}, ArcEnv::make_default()}; }))
        .def(class_method("_from_ctx", [](nb::handle) { return make_environment(active_environment()); }))
        .def(getter("id", [](Self self) { return self.env.id(); }))
        .def(getter("num_variables", [](Self self) { return self.env.len(); }))
        .def(method(
            "get_variable", [](Self self, std::string& name) { return make_variable(self.env.lookup(name)); },
            text("name")))
        .def(method("variables", variables))
        .def(method(
            "__contains__", [](Self self, std::string& name) { return self.env.contains(name); }, text("varname")))
        .def(method(
            "equal_contents", [](Self self, ArcEnv& other) { return self.env.equal_contents(other); },
            arg<PyEnvironment>("other")))
        .def(operator_method("__eq__", equals, operand("other", &try_arg<PyEnvironment>)))
        .def("__ne__", &not_equal<PyEnvironment>, positional())
        .def(method("__str__", printed))
        .def(method("__enter__", enter))
        .def(method(
            "__exit__", [](Self, nb::handle, nb::handle, nb::handle) { slot().env.reset(); }, object("_exc_type"),
            object("_exc_value"), object("_traceback")));
    // The stored-form methods and capsules are added before finish_class completes the class.
    bind_environment_stored(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
