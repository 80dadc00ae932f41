#pragma once
// Pipeline: a named, ordered group of passes that runs as one step.
//
// Towards the dependency check it declares `required`, the names its passes
// need from passes before it, and `satisfied`, the names it provides after
// it, both kept up to date pass by pass on construction and `add`, and
// emptied with the passes by `clear`. Both sets list names in insertion order.

#include <optional>
#include <string>
#include <vector>

#include "engine/transform/pass.hpp"

namespace vexa {

class Pipeline final : public AbstractPipeline {
public:
    // Takes the passes over. Every construction draws the next pipeline
    // number; it names the pipeline "pipeline-{n}" when no name is given.
    explicit Pipeline(std::vector<Pass> passes, std::optional<std::string> name = std::nullopt);

    void debug(std::string& out) const override;
    std::string name() const override { return name_; }
    std::vector<std::string> requirements() const override { return required_.names(); }
    std::unique_ptr<AbstractPipeline> clone_box() const override;

    IR run(Model model, const AnalysisCache& cache, const std::vector<Pass>& top_level) const override;
    Solution backwards(Solution solution, const IR& ir, const std::vector<LogElement>& log) const override;
    void clear();
    void add(Pass pass);
    NameSet satisfies() const override { return satisfied_; }
    std::string content_string() const override;
    std::size_t len() const override { return passes_.size(); }
    const std::vector<Pass>& passes() const noexcept { return passes_; }

    // The Python `str`: the block of the pipeline, or its header alone when
    // the inner passes are hidden.
    std::string display() const;

private:
    void account(const Pass& pass);

    std::vector<Pass> passes_;
    NameSet required_;
    NameSet satisfied_;
    std::string name_;
    bool hide_inner_ = false;
};

}  // namespace vexa
