/*
 * Conditional pass built from a condition and two owned pipelines. run tests the condition on the
 * cache, runs the chosen pipeline and returns its IR with an IfElseInfo saying which branch ran.
 * backwards finds that info under the pass's own name in the finished run's cache and walks back
 * the same branch. Copies clone every part deeply but keep the name, so a copy reads the same
 * cache record.
 */
#include "engine/transform/ifelse.hpp"

#include "engine/transform/naming.hpp"
#include "engine/transform/pass.hpp"
#include "engine/transform/pass_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

template <class T>
std::unique_ptr<T> present(std::unique_ptr<T> part) {
    // Null parts are refused here, in the member initializers, because the constructor body,
    // backwards, display and debug dereference all three parts with no further check.
    check(part != nullptr, "conditional pass made from a null part");
    return part;
}

[[noreturn]] void rethrow_as_if_else(const VexaModelError& error) {
    // Only the text survives: the kind and any attached cause are dropped.
    throw VexaModelError(ErrorKind::IfElsePass, error.display());
}

BranchText branch_text(const AbstractPipeline& branch) {
    return {branch.name(), branch.len(), branch.content_string()};
}

}  // namespace

IfElsePass::IfElsePass(std::vector<std::string> requirements, std::unique_ptr<Condition> condition,
                       std::unique_ptr<AbstractPipeline> then, std::unique_ptr<AbstractPipeline> otherwise,
                       std::optional<std::string> name)
    : requirements_(std::move(requirements)),
      condition_(present(std::move(condition))),
      then_(present(std::move(then))),
      otherwise_(present(std::move(otherwise))) {
    // These calls run after every member is initialized, so then_ and otherwise_ are known to be
    // non-null; branch requirements are appended after the explicit ones.
    for (std::string& requirement : then_->requirements()) requirements_.push_back(std::move(requirement));
    for (std::string& requirement : otherwise_->requirements()) requirements_.push_back(std::move(requirement));
    // The process-wide counter advances only when no name is given, so named passes use up no
    // "if-else-{n}" number.
    name_ = name ? std::move(*name) : next_if_else_name();
}

// The name is copied rather than drawn anew, so a copied pass still matches the IfElseInfo that
// backwards looks up by name.
IfElsePass::IfElsePass(const IfElsePass& other)
    : requirements_(other.requirements_),
      condition_(other.condition_->clone_box()),
      then_(other.then_->clone_box()),
      otherwise_(other.otherwise_->clone_box()),
      name_(other.name_) {}

IfElsePass& IfElsePass::operator=(const IfElsePass& other) {
    // Builds a full copy first and then move-assigns it, so a clone that throws leaves *this
    // untouched.
    if (this != &other) *this = IfElsePass(other);
    return *this;
}

IfElsePass::Result IfElsePass::run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const {
    bool fulfilled;
    try {
        fulfilled = condition_->call(cache);
    } catch (const VexaModelError& error) {
        // rethrow_as_if_else never returns, so fulfilled is always set when the code reaches the
        // branch choice.
        rethrow_as_if_else(error);
    }
    const AbstractPipeline& branch = fulfilled ? *then_ : *otherwise_;
    try {
        return Result{branch.run(std::move(model), cache, top_level), IfElseInfo{fulfilled}};
    } catch (const VexaModelError& error) {
        rethrow_as_if_else(error);
    }
}

Solution IfElsePass::backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const {
    const AnalysisCacheElement* record = ir.cache.get(name_);
    // A record of another kind under this name is treated like no record, and the solution comes
    // back unchanged.
    const IfElseInfo* info = record ? std::get_if<IfElseInfo>(record) : nullptr;
    if (!info) return solution;
    // Picks the branch from the recorded outcome rather than testing the condition again, because
    // the cache may have changed after this pass ran.
    const AbstractPipeline& branch = info->fulfilled_condition ? *then_ : *otherwise_;
    return branch.backwards(std::move(solution), ir, log);
}

void IfElsePass::display(std::string& out) const {
    out += ifelse_tree(name_, branch_text(*then_), branch_text(*otherwise_));
}

void IfElsePass::debug(std::string& out) const {
    out += "IfElsePass { requires: [";
    for (std::size_t i = 0; i < requirements_.size(); ++i) {
        if (i > 0) out += ", ";
        out += debug_text(requirements_[i]);
    }
    out += "], condition: ";
    condition_->debug(out);
    out += ", then: ";
    then_->debug(out);
    out += ", otherwise: ";
    otherwise_->debug(out);
    out += ", name: ";
    out += debug_text(name_);
    out += " }";
}

}  // namespace vexa
