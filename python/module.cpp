// The extension module `_vx`: the body adds, in this order, `__version__`,
// `quicksum`, the classes and the exception classes; every addition is also
// appended to `__all__`.

#include "engine/core/cancel.hpp"
#include "engine/unwind/fault.hpp"
#include "python/errors/exceptions.hpp"
#include "python/module.hpp"
#include "python/bounds/bounds.hpp"
#include "python/constraint/collection.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "python/sol/views.hpp"
#include "python/specs/specs.hpp"
#include "python/timer/timer.hpp"
#include "python/translate/lp_mps.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/content.hpp"
#include "python/translate/translate.hpp"
#include "python/transform/outcome.hpp"
#include "python/transform/passes.hpp"
#include "python/transform/results.hpp"
#include "python/types/enums.hpp"
#include "python/utilities/quicksum.hpp"
#include "python/variable/variable.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/panic.hpp"

namespace vexa::py {
namespace {

void add_exception_classes(nb::module_& module) {
    for (int i = 0; i < EXCEPTION_CLASS_COUNT; ++i) {
        auto which = static_cast<ExcClass>(i);
        add_to_module(module, exception_name(which), exception_class(which));
    }
}

// The module built last in this process. A later import (after the module
// was removed from sys.modules) takes over its attributes, those that Python
// code set on it included, instead of making a second set of classes: there
// is one class object per class and process. Only the main interpreter gets
// this far, so the module is never handed to another interpreter.
nb::object& latest_module() {
    static nb::object* module = new nb::object();
    return *module;
}

bool reuse_latest_module(nb::module_& module) {
    nb::object& latest = latest_module();
    if (!latest.is_valid()) return false;
    nb::dict source = nb::borrow<nb::dict>(PyModule_GetDict(latest.ptr()));
    for (auto [key, value] : source) {
        std::string name = nb::cast<std::string>(key);
        if (name == "__name__" || name == "__spec__" || name == "__loader__" || name == "__file__" ||
            name == "__package__")
            continue;
        nb::setattr(module, key, value);
    }
    latest = nb::borrow(module);
    return true;
}

}  // namespace
}  // namespace vexa::py

// ---- Module start-up ---------------------------------------------------------
//
// This is nanobind's NB_MODULE(_vx, module) written out, with the interpreter
// check in front of it. It copies the expansion of the pinned nanobind
// release; a different release stops the build here, so the copy is compared
// with that release's macro before it is used again.
static_assert(NB_VERSION_MAJOR == 3 && NB_VERSION_MINOR == 1 && NB_VERSION_PATCH == 0 && NB_VERSION_DEV == 0,
              "module start-up copies nanobind 3.1.0's NB_MODULE; compare it with the new release's");

// The module keeps process-wide state (classes, exception classes, the
// binding layer's own registry, the module kept for re-imports): only the main
// interpreter may use it, whichever interpreter imports first. The check comes
// before the binding layer sees the import, so a refused interpreter leaves
// nothing behind, and the main interpreter's import works after it.
static bool refuse_sub_interpreter() {
    if (PyInterpreterState_Get() == PyInterpreterState_Main()) return false;
    PyErr_SetString(PyExc_ImportError, "vexa_model._vx does not support sub-interpreters");
    return true;
}

static void vexa_module_body(nb::module_ module);

static int vexa_module_exec(PyObject* module) {
    if (refuse_sub_interpreter()) return -1;
    nb::detail::internals = NB_CALL(nb_module_init)(NB_DOMAIN_STR, module);
    if (!nb::detail::internals) return -1;
    try {
        vexa_module_body(nb::borrow<nb::module_>(module));
        return 0;
    } catch (nb::python_error& error) {
        error.restore();
        nb::chain_error(PyExc_ImportError, "Encountered an error while initializing the extension.");
    } catch (...) {
        // A fault fails the import with the panic exception, an allocation
        // failure with MemoryError.
        vexa::py::translate_current_exception();
    }
    return -1;
}

extern "C" NB_EXPORT PyObject* PyInit__vx(void) {
    if (refuse_sub_interpreter()) return nullptr;
    nb::detail::init_singletons();
    if (!nb::detail::nb_backend_init("_vx")) return nullptr;
    static PyObject* definition = nullptr;
    if (!definition) definition = NB_CALL(module_new)("_vx", nullptr, (void*)vexa_module_exec, NB_ABI_MINOR_TAG);
    return definition;
}

// ---- End of module start-up -------------------------------------------------

static void vexa_module_body(nb::module_ module) {
    using namespace vexa::py;
    if (reuse_latest_module(module)) return;
    // Classes and exception classes live for the process by design.
    nb::set_leak_warnings(false);
    register_translators();
    // Made now, while no other thread can use the module (panic.cpp).
    panic_exception_class();
    module.doc() = "";
    add_to_module(module, "__version__", nb::str("0.5.9"));
    add_quicksum(module);
    bind_enums(module);
    bind_unbounded(module);
    bind_expression(module);
    bind_variable(module);
    install_number_slots();
    // Long engine loops poll this, so Ctrl-C raises KeyboardInterrupt there.
    vexa::set_cancellation_hook([] {
        if (PyErr_CheckSignals() != 0) throw nb::python_error();
    });
    bind_environment(module);
    bind_bounds(module);
    bind_model(module);
    bind_metadata(module);
    bind_constraint(module);
    bind_specs(module);
    bind_collection(module);
    bind_solution(module);
    bind_timer(module);
    bind_collection_iterator(module);
    bind_expression_iteration(module);
    bind_lp_mps_translators(module);
    bind_bqm_translator(module);
    bind_qubo_translator(module);
    bind_pass_manager(module);
    bind_pipeline(module);
    bind_if_else(module);
    bind_ir(module);
    bind_results(module);
    bind_log(module);
    bind_action_type(module);
    bind_outcome(module);
    bind_pass_bases(module);
    bind_builtin_passes(module);
    bind_timing(module);
    bind_solution_views(module);
    add_module_classes(module);
    add_exception_classes(module);
    // `__version__`, `quicksum`, the module classes and the exception classes.
    const std::size_t added = 2 + MODULE_CLASS_COUNT + static_cast<std::size_t>(EXCEPTION_CLASS_COUNT);
    nb::object all = module.attr("__all__");
    vexa::check(nb::len(all) == added, "a class of the class table was not added to the module");
#if VX_TEST_HOOKS
    bind_test_hooks(module);
#endif
    refuse_allocation_in_derived_classes();
    latest_module() = nb::borrow(module);
}
