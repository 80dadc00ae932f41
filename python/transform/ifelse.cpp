// PyIfElsePass: a conditional pass whose condition is a Python callable and
// whose branches are Python pipelines.

#include "python/args/sequence.hpp"
#include "python/transform/passes.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Only checks that the argument is a PyPipeline instance, raising otherwise, and returns a new
// reference to that same object, so the branch keeps the Python pipeline itself.
nb::object pipeline_argument(nb::handle object) {
    find_or_raise<PyPipeline>(object);
    return nb::borrow(object);
}

}  // namespace

void bind_if_else(nb::module_& module) {
    using Self = PyIfElsePass;
    auto cls = declare_class<Self>();
    cls.def(constructor(
        [](std::vector<std::string>& requires_names, nb::object& condition, nb::object& then, nb::object& otherwise,
           std::optional<std::string>& name) {
            // The condition is accepted as any object by its parameter converter, so callability
            // is checked here before the engine pass is built.
            if (!PyCallable_Check(condition.ptr()))
                raise(PyExc_TypeError, "The parameter 'condition' must be a callable");
            // Both branches and the condition are wrapped by adapters, so the engine pass calls
            // back into these Python objects when it runs.
            return Self(IfElsePass(std::move(requires_names), condition_adapter(condition), pipeline_adapter(then),
                                   pipeline_adapter(otherwise), std::move(name)));
        },
        param("requires", list_with(&extract_text)),
        param("condition", [](nb::handle object) { return nb::borrow(object); }), param("then", &pipeline_argument),
        param("otherwise", &pipeline_argument), optional_param("name", &extract_text)));
    finish_class(module, cls);
}

}  // namespace vexa::py
