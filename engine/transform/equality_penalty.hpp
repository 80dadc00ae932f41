#pragma once
// EqualityConstraintsToQuadraticPenalty
// ("equality-constraints-to-quadratic-penalty"): moves every equality
// constraint into the objective as weight * (lhs - rhs)^2, the weight being
// the recorded "max-bias" (1 when that is 0) times `penalty_scaling`. Only
// models whose constraints are all equalities are accepted.

#include "engine/transform/base.hpp"
#include "engine/transform/max_bias.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {

class EqualityConstraintsToQuadraticPenalty final : public TransformationPass {
public:
    explicit EqualityConstraintsToQuadraticPenalty(double penalty_scaling) : penalty_scaling_(penalty_scaling) {}

    void debug(std::string& out) const override;
    static constexpr const char* NAME = "equality-constraints-to-quadratic-penalty";
    std::string name() const override { return NAME; }
    std::vector<std::string> requirements() const override { return {MaxBiasAnalysis::NAME}; }
    std::vector<std::string> invalidates() const override { return {SpecsAnalysis::NAME}; }
    std::unique_ptr<TransformationPass> clone_box() const override {
        return std::make_unique<EqualityConstraintsToQuadraticPenalty>(*this);
    }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    Solution backwards(Solution solution, const AnalysisCache&) const override { return solution; }

private:
    double penalty_scaling_;
};

}  // namespace vexa
