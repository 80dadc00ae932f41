#pragma once
// ChangeSensePass ("change-sense"): turns the objective towards a sense by
// negating it. Backwards negates the objective values and toggles the
// solution's sense back.

#include "engine/transform/base.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {

class ChangeSensePass final : public TransformationPass {
public:
    explicit ChangeSensePass(Sense sense) : sense_(sense) {}

    Sense sense() const noexcept { return sense_; }

    void debug(std::string& out) const override;
    static constexpr const char* NAME = "change-sense";
    std::string name() const override { return NAME; }
    std::vector<std::string> invalidates() const override { return {SpecsAnalysis::NAME}; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<ChangeSensePass>(*this); }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    // Toggles the sense rather than setting one: it is called only after a
    // run that changed the sense, which it so restores.
    Solution backwards(Solution solution, const AnalysisCache& cache) const override;

private:
    Sense sense_;
};

}  // namespace vexa
