// The engine's view of passes written in Python: each adapter holds one
// reference to the Python object and fulfils the engine's pass contract by
// reading the object's attributes and calling its `_run` and `_backwards`.
// An exception raised there comes back as the pass's error with the
// exception attached as its cause; the panic exception comes back as the
// fault it is.

#include <charconv>
#include <type_traits>

#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/errors/exceptions.hpp"
#include "python/model/model.hpp"
#include "python/sol/solution.hpp"
#include "engine/transform/nesting.hpp"
#include "python/transform/outcome.hpp"
#include "python/transform/passes.hpp"
#include "python/transform/results.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {
namespace {

// "TypeName: message" of an exception.
std::string exception_text(nb::python_error& error) {
    return type_qualname(error.value()) + ": " + exception_message(error.value());
}

[[noreturn]] void fault_reading(const char* member, nb::python_error& error) {
    resume_if_panic(error);
    raise_fault(std::string("no '") + member + "' method: " + exception_chain_text(error.value()));
}

template <class Error>
[[noreturn]] void throw_with_cause(Error error, nb::python_error& raised) {
    throw VexaModelError::with_cause(std::move(error), std::make_shared<PyErrW>(nb::borrow(raised.value())));
}

// Runs `body`, which calls into Python; an exception raised there is thrown
// on as `source.error(text)` with the exception attached as its cause.
template <class Source, class Body>
decltype(auto) calling_python(const Source& source, Body&& body) {
    try {
        return std::forward<Body>(body)();
    } catch (nb::python_error& error) {
        resume_if_panic(error);
        throw_with_cause(source.error(exception_text(error)), error);
    }
}

// One reference to the pass object; copies share it.
class PythonPass {
public:
    explicit PythonPass(nb::handle object) : object_(OpaqueObject::adopt(nb::borrow(object).release().ptr())) {}

    nb::handle object() const { return static_cast<PyObject*>(object_.get()); }

    void debug(std::string& out) const {
        char digits[2 + 16];
        auto address = reinterpret_cast<std::uintptr_t>(object_.get());
        auto [end, ec] = std::to_chars(digits, digits + sizeof digits, address, 16);
        out += "Py(0x";
        out.append(digits, end);
        out += ')';
    }

    std::string name() const {
        nb::gil_scoped_acquire interpreter;
        try {
            return extract_text(object().attr("name"));
        } catch (nb::python_error& error) {
            fault_reading("name", error);
        }
    }

    std::vector<std::string> names(const char* member) const {
        nb::gil_scoped_acquire interpreter;
        try {
            return extract_list(object().attr(member), &extract_text);
        } catch (nb::python_error& error) {
            fault_reading(member, error);
        }
    }

private:
    OpaqueObject object_;
};

class TransformationAdapter final : public TransformationPass {
public:
    explicit TransformationAdapter(nb::handle object) : pass_(object) {}
    const PythonPass& pass() const { return pass_; }

    void debug(std::string& out) const override { pass_.debug(out); }
    std::string name() const override { return pass_.name(); }
    std::vector<std::string> requirements() const override { return pass_.names("requires"); }
    std::unique_ptr<TransformationPass> clone_box() const override {
        return std::make_unique<TransformationAdapter>(*this);
    }
    std::vector<std::string> invalidates() const override { return pass_.names("invalidates"); }

    TransformationOutcome run(Model model, const AnalysisCache& cache) const override {
        nb::gil_scoped_acquire interpreter;
        return calling_python(*this, [&] {
            nb::object result = pass_.object().attr("_run")(make_model(std::move(model)), cache_to_python(cache));
            return outcome_to_engine(result);
        });
    }

    Solution backwards(Solution solution, const AnalysisCache& cache) const override {
        nb::gil_scoped_acquire interpreter;
        // The returned object goes with the call, so only the copied handle
        // is left when it is counted below.
        SharedSolution returned = calling_python(*this, [&] {
            nb::object result =
                pass_.object().attr("_backwards")(make_solution(std::move(solution)), cache_to_python(cache));
            const PySolution& mapped = find_or_raise<PySolution>(result);
            SharedBorrow borrow(mapped);
            return mapped.solution;
        });
        // Moving the solution out is sound only while no Python object
        // shares its handle any more.
        if (returned.strong_count() != 1) throw this->error("Solution reference leaked out of backwards scope.");
        return std::move(*returned->write());
    }

private:
    PythonPass pass_;
};

class AnalysisAdapter final : public AnalysisPass {
public:
    explicit AnalysisAdapter(nb::handle object) : pass_(object) {}
    const PythonPass& pass() const { return pass_; }

    void debug(std::string& out) const override { pass_.debug(out); }
    std::string name() const override { return pass_.name(); }
    std::vector<std::string> requirements() const override { return pass_.names("requires"); }
    std::unique_ptr<AnalysisPass> clone_box() const override { return std::make_unique<AnalysisAdapter>(*this); }

    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const override {
        nb::gil_scoped_acquire interpreter;
        nb::object result = calling_python(
            *this, [&] { return pass_.object().attr("_run")(make_model(Model(model)), cache_to_python(cache)); });
        if (result.is_none()) return std::nullopt;
        return element_from_python(result);
    }

private:
    PythonPass pass_;
};

class MetaAnalysisAdapter final : public MetaAnalysisPass {
public:
    explicit MetaAnalysisAdapter(nb::handle object) : pass_(object) {}
    const PythonPass& pass() const { return pass_; }

    void debug(std::string& out) const override { pass_.debug(out); }
    std::string name() const override { return pass_.name(); }
    std::vector<std::string> requirements() const override { return pass_.names("requires"); }
    std::unique_ptr<MetaAnalysisPass> clone_box() const override {
        return std::make_unique<MetaAnalysisAdapter>(*this);
    }

    std::optional<AnalysisCacheElement> run(const std::vector<Pass>& passes,
                                            const AnalysisCache& cache) const override {
        nb::gil_scoped_acquire interpreter;
        nb::object result = calling_python(*this, [&] {
            nb::list objects;
            for (const Pass& pass : passes) objects.append(pass_to_python(pass));
            return pass_.object().attr("_run")(objects, cache_to_python(cache));
        });
        if (result.is_none()) return std::nullopt;
        // A meta-analysis's result is kept as the object itself, records included.
        return object_element(result);
    }

private:
    PythonPass pass_;
};

// A Python pipeline as the engine sees it: every operation works on a copy of
// the pipeline's current value, so passes added to it later take part in
// later runs. Walking into it marks the Python object as entered, which is
// what finds a pipeline that contains itself through other Python pipelines.
class PipelineAdapter final : public AbstractPipeline {
public:
    explicit PipelineAdapter(nb::handle object) : pass_(object) {}
    const PythonPass& pass() const { return pass_; }

    void debug(std::string& out) const override { pass_.debug(out); }
    std::string name() const override {
        return read([](const Pipeline& pipeline) { return pipeline.name(); });
    }
    std::vector<std::string> requirements() const override {
        return read([](const Pipeline& pipeline) { return pipeline.requirements(); });
    }
    std::unique_ptr<AbstractPipeline> clone_box() const override { return std::make_unique<PipelineAdapter>(*this); }

    IR run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const override {
        PipelineVisit visit(pass_.object().ptr());
        return value().run(std::move(model), cache, top_level);
    }
    Solution backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const override {
        PipelineVisit visit(pass_.object().ptr());
        return value(true).backwards(std::move(solution), ir, log);
    }
    NameSet satisfies() const override {
        return read([](const Pipeline& pipeline) { return pipeline.satisfies(); });
    }
    std::string content_string() const override {
        PipelineVisit visit(pass_.object().ptr());
        return value().content_string();
    }
    std::size_t len() const override {
        return read([](const Pipeline& pipeline) { return pipeline.len(); });
    }

private:
    // `reader(pipeline)` on the pipeline's value in place, under a short
    // shared borrow; `reader` must not call into Python, which could change
    // the pipeline. A refused borrow is a fault, or for `backwards` an error
    // carrying the borrow error.
    template <class Read>
    std::invoke_result_t<Read, const Pipeline&> read(Read&& reader, bool as_error = false) const {
        nb::gil_scoped_acquire interpreter;
        const auto& object = *nb::inst_ptr<PyPipeline>(pass_.object());
        check_owner(object.owner(), info_of<PyPipeline>().class_path);
        TryBorrow borrow = TryBorrow::shared(object);
        if (!borrow) {
            const std::string refused(READ_REFUSED);
            if (!as_error) raise_fault(refused);
            try {
                raise(PyExc_RuntimeError, refused);
            } catch (nb::python_error& error) {
                throw_with_cause(VexaModelError(ErrorKind::Internal, refused), error);
            }
        }
        return std::forward<Read>(reader)(object.value());
    }

    // A copy of the pipeline's value, for the operations that run passes
    // (which may change the Python pipeline) or print them.
    Pipeline value(bool as_error = false) const {
        return read([](const Pipeline& pipeline) { return pipeline; }, as_error);
    }

    PythonPass pass_;
};

// A Python callable deciding a conditional pass from a copy of the cache.
class ConditionAdapter final : public Condition {
public:
    explicit ConditionAdapter(nb::handle callable) : callable_(callable) {}

    void debug(std::string& out) const override {
        out += "PyCondition(";
        callable_.debug(out);
        out += ')';
    }
    std::unique_ptr<Condition> clone_box() const override { return std::make_unique<ConditionAdapter>(*this); }
    bool call(const AnalysisCache& cache) const override {
        nb::gil_scoped_acquire interpreter;
        return calling_python(*this, [&] { return extract_bool(callable_.object()(cache_to_python(cache))); });
    }
    VexaModelError error(std::string_view message) const {
        return VexaModelError(ErrorKind::Computation, std::string(message));
    }

private:
    PythonPass callable_;
};

// The Python object behind an adapted pass; TypeError for a built-in one.
template <class Adapter, class Engine>
nb::object adapter_object(const Engine* pass, const char* kind) {
    if (const auto* adapter = dynamic_cast<const Adapter*>(pass)) return nb::borrow(adapter->pass().object());
    raise(PyExc_TypeError, std::string("a built-in ") + kind + " cannot be converted to PyPass");
}

}  // namespace

std::unique_ptr<AbstractPipeline> pipeline_adapter(nb::handle pipeline) {
    return std::make_unique<PipelineAdapter>(pipeline);
}

std::unique_ptr<Condition> condition_adapter(nb::handle callable) {
    return std::make_unique<ConditionAdapter>(callable);
}

const PyPipeline* python_pipeline(const AbstractPipeline& pipeline) {
    const auto* adapter = dynamic_cast<const PipelineAdapter*>(&pipeline);
    return adapter ? nb::inst_ptr<PyPipeline>(adapter->pass().object()) : nullptr;
}

Pass to_pass(const PyPass& pass) {
    if (pass.kind == PassBase::IfElse) {
        const PyIfElsePass& if_else = find_or_raise<PyIfElsePass>(pass.object);
        SharedBorrow borrow(if_else);
        return Pass(IfElsePass(if_else.value()));
    }
    if (pass.kind == PassBase::Pipeline)
        return Pass(std::unique_ptr<AbstractPipeline>(std::make_unique<PipelineAdapter>(pass.object)));
    check_pass_overrides(pass.object, pass.kind);
    switch (pass.kind) {
    case PassBase::Transformation:
        return Pass(std::unique_ptr<TransformationPass>(std::make_unique<TransformationAdapter>(pass.object)));
    case PassBase::Analysis: return Pass(std::unique_ptr<AnalysisPass>(std::make_unique<AnalysisAdapter>(pass.object)));
    case PassBase::MetaAnalysis:
        return Pass(std::unique_ptr<MetaAnalysisPass>(std::make_unique<MetaAnalysisAdapter>(pass.object)));
    case PassBase::IfElse:
    case PassBase::Pipeline: break;
    }
    raise_fault("pass base out of range");
}

nb::object pass_to_python(const Pass& pass) {
    switch (pass.kind()) {
    case PassKind::Transformation:
        return adapter_object<TransformationAdapter>(pass.transformation(), "TransformationPass");
    case PassKind::Analysis: return adapter_object<AnalysisAdapter>(pass.analysis(), "AnalysisPass");
    case PassKind::MetaAnalysis: return adapter_object<MetaAnalysisAdapter>(pass.meta_analysis(), "MetaAnalysisPass");
    case PassKind::Pipeline: return adapter_object<PipelineAdapter>(pass.pipeline(), "Pipeline");
    case PassKind::IfElse: return make_object(PyIfElsePass(IfElsePass(*pass.if_else())));
    }
    raise_fault("pass kind out of range");
}

}  // namespace vexa::py
