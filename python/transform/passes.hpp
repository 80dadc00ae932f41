#pragma once
// Passes written in Python: the three base classes Python code derives from,
// the check that a subclass overrides what it must, the adapters through
// which the engine runs such passes, and the pass argument `PyPass`.

#include <optional>
#include <vector>

#include "engine/transform/pass.hpp"
#include "engine/transform/pipeline.hpp"
#include "engine/transform/opaque.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyTransformationPass : Instance {
    static constexpr ClassId CLASS = ClassId::TransformationPass;
};
struct PyAnalysisPass : Instance {
    static constexpr ClassId CLASS = ClassId::AnalysisPass;
};
struct PyMetaAnalysisPass : Instance {
    static constexpr ClassId CLASS = ClassId::MetaAnalysisPass;
};

enum class PassBase { Transformation, Analysis, MetaAnalysis, IfElse, Pipeline };

// A Python pipeline: one engine Pipeline, bound to the thread that made it.
struct PyPipeline : ThreadBound<PyPipeline, Pipeline> {
    static constexpr ClassId CLASS = ClassId::Pipeline;
    using ThreadBound::ThreadBound;
};

// RuntimeError "{class} is not a valid {Kind}Pass: must override '{member}'"
// for the first required member the object's class takes from the base.
void check_pass_overrides(nb::handle object, PassBase kind);

// A Python conditional pass: one engine IfElsePass, bound to the thread that
// made it.
struct PyIfElsePass : ThreadBound<PyIfElsePass, IfElsePass> {
    static constexpr ClassId CLASS = ClassId::IfElsePass;
    using ThreadBound::ThreadBound;
};

// The engine's views of a Python pipeline object and of a condition callable.
std::unique_ptr<AbstractPipeline> pipeline_adapter(nb::handle pipeline);
std::unique_ptr<Condition> condition_adapter(nb::handle callable);
// The Python pipeline an engine pipeline stands for, or null for a pipeline
// of the engine's own.
const PyPipeline* python_pipeline(const AbstractPipeline& pipeline);

// A pass as Python hands it over: an instance of one of the base classes or
// a pipeline, with the kind it was recognised as.
struct PyPass {
    PassBase kind;
    nb::object object;
};

// The argument conversion: an instance of one of the base classes or of
// PyPipeline (or a subclass); anything else is the TypeError that lists
// every form.
PyPass extract_pass(nb::handle object);
std::vector<PyPass> extract_pass_list(nb::handle object);
// The engine pass for `pass`, after the override check.
Pass to_pass(const PyPass& pass);
// The Python object behind an engine pass; TypeError for a built-in pass.
nb::object pass_to_python(const Pass& pass);

void bind_pass_bases(nb::module_& module);
// The built-in passes and the predefined pipelines (builtin_passes.cpp).
void bind_builtin_passes(nb::module_& module);

}  // namespace vexa::py

namespace vexa::py {
void bind_pass_manager(nb::module_& module);
void bind_pipeline(nb::module_& module);
void bind_ir(nb::module_& module);
void bind_if_else(nb::module_& module);
void bind_log(nb::module_& module);
}  // namespace vexa::py
