/*
 * Runs a pass list forwards and maps solutions backwards. execute_passes hands each pass to
 * run_step, which moves the model through it, records returned results in the cache and names the
 * action taken. Each step is timed and logged, with the inner log of pipelines and conditionals
 * attached. run_backwards walks the list in reverse, paired with that log, and undoes only the
 * steps that acted. check_pass_dependencies validates the order of requirements beforehand.
 */
#include "engine/transform/execution.hpp"

#include <algorithm>
#include <unordered_set>

#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The action a step took and, for if-else and pipeline steps, the log elements of their inner
// passes.
struct Step {
    ActionType kind;
    std::optional<std::vector<LogElement>> components;
};

Step run_transformation(const TransformationPass& pass, Model& model, AnalysisCache& cache) {
    TransformationOutcome outcome = pass.run(std::move(model), cache);
    model = std::move(outcome.model);
    switch (outcome.action) {
    case ActionType::DidTransform:
        // An analysis returned with DidTransform is recorded and the step reported as
        // DidAnalysisTransform. With DidNothing, any returned analysis is dropped.
        if (outcome.analysis) {
            cache.insert(pass.name(), std::move(*outcome.analysis));
            return {ActionType::DidAnalysisTransform, std::nullopt};
        }
        return {ActionType::DidTransform, std::nullopt};
    case ActionType::DidNothing: return {ActionType::DidNothing, std::nullopt};
    default: raise_fault("unexpected action type from TransformationPass!");
    }
}

Step record_analysis(const BasePass& pass, std::optional<AnalysisCacheElement> result, AnalysisCache& cache) {
    // A pass that returns nothing records nothing and is logged as DidNothing.
    if (!result) return {ActionType::DidNothing, std::nullopt};
    cache.insert(pass.name(), std::move(*result));
    return {ActionType::DidAnalysis, std::nullopt};
}

Step run_step(const Pass& pass, Model& model, AnalysisCache& cache, const std::vector<Pass>& top_level) {
    switch (pass.kind()) {
    case PassKind::Transformation: return run_transformation(*pass.transformation(), model, cache);
    case PassKind::Analysis: {
        const AnalysisPass& analysis = *pass.analysis();
        return record_analysis(analysis, analysis.run(model, cache), cache);
    }
    case PassKind::MetaAnalysis: {
        const MetaAnalysisPass& meta = *pass.meta_analysis();
        return record_analysis(meta, meta.run(top_level, cache), cache);
    }
    case PassKind::IfElse: {
        const IfElsePass& if_else = *pass.if_else();
        const std::string& name = if_else.name();
        const bool had_entry = cache.get(name) != nullptr;
        // Counts this name's history before the branch runs, so the branch's copy can show whether
        // it inserted again.
        const std::size_t replaced_before = cache.get_history(name).size();
        IfElsePass::Result result = if_else.run(std::move(model), cache, top_level);
        model = std::move(result.ir.model);
        cache.insert(name, result.info);
        // The branch's cache began as a copy of this one, so an entry under
        // this pass's name that the branch did not record itself is the
        // earlier value; merging it would undo the record just made.
        const AnalysisCache& branch_cache = result.ir.cache;
        // For example, with one earlier entry and one history element, the branch's history
        // reaching two means the branch recorded anew. Without an earlier entry, any entry in the
        // branch's cache is the branch's own.
        const bool branch_recorded =
            had_entry ? branch_cache.get_history(name).size() > replaced_before : branch_cache.get(name) != nullptr;
        for (auto& [entry_name, element] : std::move(result.ir.cache).into_entries())
            if (branch_recorded || entry_name != name) cache.insert(std::move(entry_name), std::move(element));
        // The branch's inner log goes to the log as components for backwards.
        return {ActionType::DidIfElse, std::move(result.ir.execution_log.elements)};
    }
    case PassKind::Pipeline: {
        IR result = pass.pipeline()->run(std::move(model), cache, top_level);
        model = std::move(result.model);
        // Merges the pipeline's cache through insert; the pipeline's own history is dropped.
        cache.insert_from(std::move(result.cache));
        return {ActionType::DidPipeline, std::move(result.execution_log.elements)};
    }
    }
    // Reached only for a kind outside the enum's values.
    raise_fault("pass kind out of range");
}

}  // namespace

// Checks the list in order: each requirement must be the name of an earlier pass, or a name a
// pipeline satisfies, not invalidated since. A pass cannot satisfy its own requirement, since its
// name is added after the check.
void check_pass_dependencies(const std::vector<Pass>& passes) {
    std::unordered_set<std::string> satisfied;
    for (const Pass& pass : passes) {
        std::string name = pass.name();
        for (const std::string& required : pass.requirements()) {
            if (!satisfied.contains(required)) {
                std::string message = "Dependency issue: Pass '";
                message += name;
                message += "' requires '";
                message += required;
                message += "', which is not satisfied.";
                throw VexaModelError(ErrorKind::Compilation, std::move(message));
            }
        }
        satisfied.insert(std::move(name));
        if (const TransformationPass* transformation = pass.transformation())
            for (const std::string& stale : transformation->invalidates()) satisfied.erase(stale);
        if (const AbstractPipeline* pipeline = pass.pipeline())
            pipeline->satisfies().for_each([&](const std::string& provided) { satisfied.insert(provided); });
    }
}

IR execute_passes(const std::vector<Pass>& passes, Model model, AnalysisCache cache,
                  const std::vector<Pass>& top_level) {
    ExecutionLog log;
    log.elements.reserve(passes.size());
    for (const Pass& pass : passes) {
        Timer timer = Timer::start();
        Step step = run_step(pass, model, cache, top_level);
        Timing timing = timer.stop();
        log.push(pass.name(), timing, step.kind, std::move(step.components));
    }
    // source_model stays empty here; only a pass manager's results fill it.
    return IR{std::move(model), std::move(cache), std::move(log), std::nullopt};
}

Solution run_backwards(const std::vector<Pass>& passes, Solution solution, const IR& ir,
                       const std::vector<LogElement>* log) {
    // Nested calls pass the components of a pipeline or branch; a top-level call uses the IR's own
    // log.
    const std::vector<LogElement>& elements = log ? *log : ir.execution_log.elements;
    // Pairs pass i with log element i from the last pair down. When the lengths differ, only the
    // common prefix is walked.
    for (std::size_t i = std::min(passes.size(), elements.size()); i-- > 0;) {
        const Pass& pass = passes[i];
        const LogElement& element = elements[i];
        switch (pass.kind()) {
        case PassKind::Transformation:
            if (element.kind == ActionType::DidTransform || element.kind == ActionType::DidAnalysisTransform)
                solution = pass.transformation()->backwards(std::move(solution), ir.cache);
            break;
        case PassKind::IfElse:
            if (element.kind == ActionType::DidIfElse && element.components)
                solution = pass.if_else()->backwards(std::move(solution), ir, *element.components);
            break;
        case PassKind::Pipeline:
            if (element.kind == ActionType::DidPipeline && element.components)
                solution = pass.pipeline()->backwards(std::move(solution), ir, *element.components);
            break;
        case PassKind::Analysis:
        // Analyses leave the model unchanged, so there is nothing to undo.
        case PassKind::MetaAnalysis: break;
        }
    }
    return solution;
}

}  // namespace vexa
