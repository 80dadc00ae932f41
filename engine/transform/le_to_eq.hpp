#pragma once
// LeToEqConstraintsPass ("le-to-eq-constraints"): turns every constraint
// lhs <= rhs into lhs - slack == 0 with a new integer variable
// "slack_{constraint}" bounded by the constraint's minimum value (from
// "min-value-for-constraint") and its right side. Each character of that
// name that a variable's name may not hold becomes '_', and a taken name
// gives way to the environment's fallback name. Backwards drops the slack
// columns by the names recorded.

#include "engine/transform/base.hpp"
#include "engine/transform/min_value.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {

class LeToEqConstraintsPass final : public TransformationPass {
public:
    void debug(std::string& out) const override { out += "LeToEqConstraintsPass"; }
    static constexpr const char* NAME = "le-to-eq-constraints";
    std::string name() const override { return NAME; }
    std::vector<std::string> requirements() const override { return {MinValueForConstraintAnalysis::NAME}; }
    std::vector<std::string> invalidates() const override {
        return {SpecsAnalysis::NAME, MinValueForConstraintAnalysis::NAME};
    }
    std::unique_ptr<TransformationPass> clone_box() const override {
        return std::make_unique<LeToEqConstraintsPass>(*this);
    }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    Solution backwards(Solution solution, const AnalysisCache& cache) const override;
};

}  // namespace vexa
