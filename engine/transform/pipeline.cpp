/*
 * Implements Pipeline: construction and add fold each pass into the required and satisfied name
 * sets in order. run, backwards, content_string and debug each enter the pipeline through a
 * PipelineVisit before walking its passes, so a pipeline found inside itself is reported instead
 * of recursed into.
 */
#include "engine/transform/pipeline.hpp"

#include "engine/transform/execution.hpp"
#include "engine/transform/naming.hpp"
#include "engine/transform/nesting.hpp"

namespace vexa {
namespace {

void debug_names(std::string& out, const NameSet& names) {
    out += '{';
    bool first = true;
    names.for_each([&](const std::string& name) {
        if (!first) out += ", ";
        first = false;
        out += debug_text(name);
    });
    out += '}';
}

}  // namespace

Pipeline::Pipeline(std::vector<Pass> passes, std::optional<std::string> name) {
    for (const Pass& pass : passes) account(pass);
    std::uint64_t number = draw_pipeline_number();
    name_ = name ? std::move(*name) : pipeline_name(number);
    passes_ = std::move(passes);
}

// A requirement counts only if no earlier pass satisfied it. Example: A and then B (which requires
// A) leave required empty; B and then A leave required {A} and satisfied {B, A}.
void Pipeline::account(const Pass& pass) {
    for (std::string& requirement : pass.requirements())
        if (!satisfied_.contains(requirement)) required_.insert(std::move(requirement));
    // Invalidated names are erased before the transformation's own name is added, so it can drop
    // earlier names but never its own.
    if (const TransformationPass* transformation = pass.transformation())
        for (const std::string& stale : transformation->invalidates()) satisfied_.erase(stale);
    // A nested pipeline provides everything it satisfies, and then its own name as well.
    if (const AbstractPipeline* pipeline = pass.pipeline())
        pipeline->satisfies().for_each([&](const std::string& provided) { satisfied_.insert(provided); });
    satisfied_.insert(pass.name());
}

void Pipeline::add(Pass pass) {
    account(pass);
    passes_.push_back(std::move(pass));
}

void Pipeline::clear() {
    // The names describe the passes; kept, they would make a later `add`
    // account against passes that are gone.
    passes_.clear();
    required_.clear();
    satisfied_.clear();
}

// A clone is made by the copy constructor, so it keeps the name and draws no new pipeline number.
std::unique_ptr<AbstractPipeline> Pipeline::clone_box() const { return std::make_unique<Pipeline>(*this); }

IR Pipeline::run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const {
    PipelineVisit visit(this);
    return execute_passes(passes_, std::move(model), cache, top_level);
}

Solution Pipeline::backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const {
    PipelineVisit visit(this);
    return run_backwards(passes_, std::move(solution), ir, &log);
}

std::string Pipeline::content_string() const {
    PipelineVisit visit(this);
    return passes_text(passes_);
}

std::string Pipeline::display() const {
    std::string out;
    append_pipeline_block(out, name_, hide_inner_ ? std::string() : content_string());
    return out;
}

void Pipeline::debug(std::string& out) const {
    PipelineVisit visit(this);
    out += "Pipeline { passes: [";
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        if (i > 0) out += ", ";
        passes_[i].debug(out);
    }
    out += "], required: ";
    debug_names(out, required_);
    out += ", satisfied: ";
    debug_names(out, satisfied_);
    out += ", name: ";
    out += debug_text(name_);
    out += ", hide_inner: ";
    out += hide_inner_ ? "true" : "false";
    out += " }";
}

}  // namespace vexa
