#pragma once
// IfElsePass: runs one of two pipelines, chosen by a condition on the cache
// as it stands when the pass is reached, and records which one ran.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/transform/base.hpp"

namespace vexa {

class IfElsePass {
public:
    // The stored requirements are `requirements`, then those of `then`, then
    // those of `otherwise`, duplicates kept. Without a name the pass is named
    // "if-else-{n}" from a process-wide counter.
    IfElsePass(std::vector<std::string> requirements, std::unique_ptr<Condition> condition,
               std::unique_ptr<AbstractPipeline> then, std::unique_ptr<AbstractPipeline> otherwise,
               std::optional<std::string> name = std::nullopt);

    IfElsePass(const IfElsePass& other);
    IfElsePass& operator=(const IfElsePass& other);
    IfElsePass(IfElsePass&&) noexcept = default;
    IfElsePass& operator=(IfElsePass&&) noexcept = default;

    const std::string& name() const noexcept { return name_; }
    const std::vector<std::string>& requirements() const noexcept { return requirements_; }
    const AbstractPipeline& then_branch() const noexcept { return *then_; }
    const AbstractPipeline& otherwise_branch() const noexcept { return *otherwise_; }

    struct Result {
        IR ir;
        IfElseInfo info;
    };
    // Tests the condition on `cache` and runs the chosen branch. A failure of
    // either is rethrown as kind IfElsePass with the failure's text.
    Result run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const;
    // Walks back the branch that the run's IfElseInfo names; without that
    // record the solution comes back unchanged.
    Solution backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const;

    // The two-column tree of the branches.
    void display(std::string& out) const;
    void debug(std::string& out) const;

private:
    std::vector<std::string> requirements_;
    std::unique_ptr<Condition> condition_;
    std::unique_ptr<AbstractPipeline> then_;
    std::unique_ptr<AbstractPipeline> otherwise_;
    std::string name_;
};

}  // namespace vexa
