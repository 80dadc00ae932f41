// The extension module `_vx`: the body adds, in this order, `__version__`,
// `quicksum`, the classes and the exception classes; every addition is also
// appended to `__all__`.

#include <atomic>

#include "python/errors/exceptions.hpp"
#include "python/module.hpp"
#include "python/bounds/bounds.hpp"
#include "python/environment/environment.hpp"
#include "python/expression/content.hpp"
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

}  // namespace
}  // namespace vexa::py

namespace vexa::py {
namespace {

// The first module built in this process. A later import (after the module
// was removed from sys.modules) gets its attributes instead of a second set of
// classes, so there is one class object per class and process.
nb::object& first_module() {
    static nb::object* module = new nb::object();
    return *module;
}

// The module keeps process-wide state (classes, exception classes, caches):
// only the first interpreter that imports it may use it.
void refuse_second_interpreter() {
    static std::atomic<std::int64_t> owner{-1};
    const std::int64_t current = PyInterpreterState_GetID(PyInterpreterState_Get());
    if (current == -1) throw nb::python_error();
    std::int64_t expected = -1;
    if (!owner.compare_exchange_strong(expected, current) && expected != current)
        raise(PyExc_ImportError, "vexa_model._vx does not support sub-interpreters");
}

bool reuse_first_module(nb::module_& module) {
    nb::object& first = first_module();
    if (!first.is_valid()) return false;
    nb::dict source = nb::borrow<nb::dict>(PyModule_GetDict(first.ptr()));
    for (auto [key, value] : source) {
        std::string name = nb::cast<std::string>(key);
        if (name == "__name__" || name == "__spec__" || name == "__loader__" || name == "__file__" ||
            name == "__package__")
            continue;
        nb::setattr(module, key, value);
    }
    return true;
}

}  // namespace
}  // namespace vexa::py

NB_MODULE(_vx, module) {
    using namespace vexa::py;
    refuse_second_interpreter();
    if (reuse_first_module(module)) return;
    // Classes and exception classes live for the process by design.
    nb::set_leak_warnings(false);
    register_translators();
    module.doc() = "";
    add_to_module(module, "__version__", nb::str("0.5.9"));
    add_quicksum(module);
    bind_enums(module);
    bind_unbounded(module);
    bind_expression(module);
    bind_variable(module);
    bind_environment(module);
    bind_bounds(module);
    bind_expression_iteration(module);
    add_exception_classes(module);
#if VX_TEST_HOOKS
    bind_test_hooks(module);
#endif
    first_module() = nb::borrow(module);
}
