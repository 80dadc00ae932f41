// PyPipeline: a named group of passes that runs as one step.

#include "python/args/sequence.hpp"
#include "python/transform/passes.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

std::vector<Pass> engine_passes(std::vector<PyPass>& given) {
    std::vector<Pass> passes;
    passes.reserve(given.size());
    for (const PyPass& pass : given) passes.push_back(to_pass(pass));
    return passes;
}

nb::list python_passes(const Pipeline& pipeline) {
    nb::list out;
    for (const Pass& pass : pipeline.passes()) out.append(pass_to_python(pass));
    return out;
}

}  // namespace

void bind_pipeline(nb::module_& module) {
    using Self = PyPipeline;
    auto cls = declare_class<Self>();
    cls.def(constructor(
                [](std::vector<PyPass>& passes, std::optional<std::string>& name) {
                    return Self(Pipeline(engine_passes(passes), std::move(name)));
                },
                param("passes", &extract_pass_list), optional_param("name", &extract_text)))
        .def(changing_method(
            "add", [](Self& self, PyPass& pass) { self.value().add(to_pass(pass)); }, param("pass", &extract_pass)))
        .def(changing_method("clear", [](Self& self) { self.value().clear(); }))
        .def(method("__len__", [](const Self& self) { return self.value().len(); }))
        .def(getter("name", [](const Self& self) { return self.value().name(); }))
        .def(getter("passes", [](const Self& self) { return python_passes(self.value()); }))
        .def(getter("requires",
                    [](const Self& self) {
                        nb::list names;
                        for (const std::string& name : self.value().requirements()) names.append(nb::str(name.data(), name.size()));
                        return names;
                    }))
        .def(getter("satisfies",
                    [](const Self& self) {
                        nb::set names;
                        self.value().satisfies().for_each([&](const std::string& name) { names.add(nb::str(name.data(), name.size())); });
                        return names;
                    }))
        .def(method("__str__", [](const Self& self) { return self.value().display(); }))
        .def(method("__repr__", [](const Self& self) {
            std::string out;
            self.value().debug(out);
            return out;
        }));
    finish_class(module, cls);
}

}  // namespace vexa::py
