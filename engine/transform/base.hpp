#pragma once
// The contracts every pass fulfils, and the records a run produces.
//
//   TransformationPass  takes the model over and hands the next one back;
//                       maps solutions back with `backwards`
//   AnalysisPass        reads the model and may leave a result in the cache
//   MetaAnalysisPass    reads the pass manager's whole pass list instead
//   AbstractPipeline    a named group of passes run as one step
//   Condition           the test of a conditional pass
//
// Passes are owned by whoever holds them and copied only through
// `clone_box`. They never write to the cache: they return results, which the
// pass manager records under their names. Every fallible operation throws
// `VexaModelError`. (`requires` is a keyword of C++, so the list of
// required names is `requirements`.)

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/transform/action.hpp"
#include "engine/transform/cache.hpp"
#include "engine/transform/log.hpp"
#include "engine/transform/name_map.hpp"

namespace vexa {

class Pass;

// What a transformation's `run` gives back.
struct TransformationOutcome {
    // The model to continue with: transformed, or the one handed in.
    Model model;
    // A result to record under the pass's name (needed by its backwards).
    std::optional<AnalysisCacheElement> analysis;
    // DidTransform or DidNothing; anything else breaks the contract.
    ActionType action;
};

// The result of running a pass list.
struct IR {
    Model model;
    AnalysisCache cache;
    ExecutionLog execution_log;
    // An untouched deep copy of the input; only in a pass manager's results.
    std::optional<Model> source_model;
};

class BasePass {
public:
    virtual ~BasePass() = default;
    // The type name and the fields, in structured debug form.
    virtual void debug(std::string& out) const = 0;
    // The key of the pass's result in the cache and the word other passes
    // list in their requirements.
    virtual std::string name() const = 0;
    // Names that must be satisfied before this pass runs.
    virtual std::vector<std::string> requirements() const { return {}; }
};

class TransformationPass : public BasePass {
public:
    virtual std::unique_ptr<TransformationPass> clone_box() const = 0;
    // Names of results this transformation makes stale (used only by the
    // dependency check).
    virtual std::vector<std::string> invalidates() const { return {}; }
    virtual TransformationOutcome run(Model model, const AnalysisCache& cache) const = 0;
    virtual Solution backwards(Solution solution, const AnalysisCache& cache) const = 0;
    // "error in Transformation pass '{name}': {message}", built, not thrown.
    VexaModelError error(std::string_view message) const;
};

class AnalysisPass : public BasePass {
public:
    virtual std::unique_ptr<AnalysisPass> clone_box() const = 0;
    // Nothing: there is nothing to record.
    virtual std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const = 0;
    VexaModelError error(std::string_view message) const;
};

class MetaAnalysisPass : public BasePass {
public:
    virtual std::unique_ptr<MetaAnalysisPass> clone_box() const = 0;
    // `passes` is the pass manager's top-level list, also from inside a
    // pipeline or a conditional branch.
    virtual std::optional<AnalysisCacheElement> run(const std::vector<Pass>& passes,
                                                    const AnalysisCache& cache) const = 0;
    VexaModelError error(std::string_view message) const;
};

class AbstractPipeline : public BasePass {
public:
    virtual std::unique_ptr<AbstractPipeline> clone_box() const = 0;
    // Runs the passes on a copy of `cache`; the caller merges the returned
    // cache. `top_level` is handed on to meta-analyses.
    virtual IR run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const = 0;
    // Maps back through the passes, paired with `log`, the elements logged
    // for this pipeline's steps; `ir` is the whole run's result.
    virtual Solution backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const = 0;
    // The names this pipeline counts as provided once it has run.
    virtual NameSet satisfies() const = 0;
    // The printed passes, one per line.
    virtual std::string content_string() const = 0;
    virtual std::size_t len() const = 0;
};

class Condition {
public:
    virtual ~Condition() = default;
    virtual void debug(std::string& out) const = 0;
    virtual std::unique_ptr<Condition> clone_box() const = 0;
    virtual bool call(const AnalysisCache& cache) const = 0;
};

}  // namespace vexa
