// PyPipeline: a named group of passes that runs as one step.

#include <thread>
#include <unordered_set>

#include "engine/transform/nesting.hpp"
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

// Looks for one pipeline among those a pass holds at any depth: nested
// pipelines and the branches of conditional passes. Python pipelines are
// held by reference, so adding one to another can close a loop; this finds
// it before it exists. Each Python pipeline is searched once, so shared
// sub-pipelines cost nothing more. A pipeline that cannot be read now
// (borrowed, or owned by another thread) and anything nested deeper than a
// run may go are left to the check every run, backward walk and printing
// makes.
class ContainmentSearch {
public:
    explicit ContainmentSearch(const PyPipeline& target) : target_(target) {}

    bool in_pass(const Pass& pass, std::size_t depth) {
        if (const IfElsePass* if_else = pass.if_else())
            return in_pipeline(if_else->then_branch(), depth) || in_pipeline(if_else->otherwise_branch(), depth);
        if (const AbstractPipeline* pipeline = pass.pipeline()) return in_pipeline(*pipeline, depth);
        return false;
    }

private:
    bool in_pipeline(const AbstractPipeline& pipeline, std::size_t depth) {
        if (depth >= MAX_PIPELINE_NESTING) return false;
        if (const auto* engine = dynamic_cast<const Pipeline*>(&pipeline)) return in_passes(engine->passes(), depth);
        const PyPipeline* object = python_pipeline(pipeline);
        if (!object) return false;
        if (object == &target_) return true;
        if (!searched_.insert(object).second) return false;
        if (object->owner() != std::this_thread::get_id()) return false;
        TryBorrow borrow = TryBorrow::shared(*object);
        return borrow && in_passes(object->value().passes(), depth);
    }

    bool in_passes(const std::vector<Pass>& passes, std::size_t depth) {
        for (const Pass& pass : passes)
            if (in_pass(pass, depth + 1)) return true;
        return false;
    }

    const PyPipeline& target_;
    std::unordered_set<const PyPipeline*> searched_;
};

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
            "add",
            [](Self& self, PyPass& pass) {
                Pass added = to_pass(pass);
                if (ContainmentSearch(self).in_pass(added, 0)) throw pipeline_contains_itself();
                self.value().add(std::move(added));
            },
            param("pass", &extract_pass)))
        .def(changing_method("clear", [](Self& self) { self.value().clear(); }))
        .def(method("__len__", [](const Self& self) { return self.value().len(); }))
        .def(getter("name", [](const Self& self) { return self.value().name(); }))
        .def(getter("passes", [](const Self& self) { return python_passes(self.value()); }))
        .def(getter("requires", [](const Self& self) { return string_list(self.value().requirements()); }))
        .def(getter("satisfies",
                    [](const Self& self) {
                        nb::set names;
                        self.value().satisfies().for_each(
                            [&](const std::string& name) { names.add(nb::str(name.data(), name.size())); });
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
