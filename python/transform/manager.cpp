// PyPassManager and PyIR: running passes over a model from Python.

#include "engine/transform/pass_manager.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "python/timer/timer.hpp"
#include "python/types/enums.hpp"
#include "python/transform/passes.hpp"
#include "python/transform/results.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

struct PyPassManager : ThreadBound<PyPassManager, PassManager> {
    static constexpr ClassId CLASS = ClassId::PassManager;
    using ThreadBound::ThreadBound;
};

struct PyIR : Instance {
    static constexpr ClassId CLASS = ClassId::IR;
    IR ir;
};

struct PyLogElement : Instance {
    static constexpr ClassId CLASS = ClassId::LogElement;
    LogElement element;
};

nb::list log_list(const std::vector<LogElement>& elements) {
    nb::list out;
    for (const LogElement& element : elements) out.append(make_object(PyLogElement{{}, element}));
    return out;
}

// `passes`: None for none, else a sequence of passes.
std::vector<PyPass> pass_list(nb::handle object) {
    if (object.is_none()) return {};
    return extract_pass_list(object);
}

// `model`: an instance of PyModel (a `_m` carrier is not looked at).
const PyModel* model_argument(nb::handle object) { return &find_or_raise<PyModel>(object); }

PassManager make_manager(std::vector<PyPass>& given) {
    std::vector<Pass> passes;
    passes.reserve(given.size());
    for (const PyPass& pass : given) passes.push_back(to_pass(pass));
    return PassManager(std::move(passes));
}

// The model is borrowed only while it is cloned, so a pass written in Python
// may use that model object while the passes run.
nb::object run(const PyPassManager& self, const PyModel* model) {
    Model source = [&] {
        SharedBorrow borrow(*model);
        return model->model->read()->deep_clone();
    }();
    return make_object(PyIR{{}, self.value().run(std::move(source))});
}

// The caller's solution is read-locked only while it is copied, so a pass
// written in Python may use that solution object while the walk runs.
nb::object backwards(const PyPassManager& self, SharedSolution& solution, const PyIR* ir) {
    SharedBorrow borrow(*ir);
    Solution copy = [&] { return Solution(*solution->read()); }();
    return make_solution(self.value().backwards(std::move(copy), ir->ir));
}

}  // namespace

void bind_pass_manager(nb::module_& module) {
    auto manager = declare_class<PyPassManager>();
    manager
        .def(constructor([](std::vector<PyPass>& passes) { return PyPassManager(make_manager(passes)); },
                         param("passes", &pass_list)))
        .def(changing_method(
            "add", [](PyPassManager& self, PyPass& pass) { self.value().add_pass(to_pass(pass)); },
            param("pass", &extract_pass)))
        .def(method("run", run, param("model", &model_argument)))
        .def(method("backwards", backwards,
                    param("solution", [](nb::handle object) { return find_or_raise<PySolution>(object).solution; }),
                    param("ir", [](nb::handle object) -> const PyIR* { return &find_or_raise<PyIR>(object); })))
        .def(method("__str__", [](const PyPassManager& self) { return self.value().display(); }))
        .def(method("__repr__", [](const PyPassManager& self) { return self.value().debug(); }));
    finish_class(module, manager);
}

void bind_ir(nb::module_& module) {
    auto ir = declare_class<PyIR>();
    ir.def(getter("model", [](const PyIR& self) { return make_model(Model(self.ir.model)); }))
        .def(getter("cache", [](const PyIR& self) { return cache_to_python(self.ir.cache); }))
        .def(getter("execution_log", [](const PyIR& self) { return log_list(self.ir.execution_log.elements); }));
    finish_class(module, ir);
}

void bind_log(nb::module_& module) {
    auto element = declare_class<PyLogElement>();
    element.def(getter("pass_name", [](const PyLogElement& self) { return self.element.pass_name; }))
        .def(getter("timing", [](const PyLogElement& self) { return make_timing(self.element.timing); }))
        .def(getter("kind", [](const PyLogElement& self) { return to_python(self.element.kind); }))
        .def(getter("components", [](const PyLogElement& self) -> nb::object {
            if (!self.element.components) return nb::none();
            return log_list(*self.element.components);
        }));
    finish_class(module, element);
}

}  // namespace vexa::py
