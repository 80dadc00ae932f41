/*
 * Declares the pass as a stateless TransformationPass with no requirements. It invalidates "specs"
 * because comparators change. Its backwards step returns the solution as is, since run adds,
 * removes and renames no variable, so the columns map one to one.
 */
#pragma once
// GeToLeConstraintsPass ("ge-to-le-constraints"): rewrites every constraint
// lhs >= rhs as -lhs <= -rhs, keeping its name and place.

#include "engine/transform/base.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {

class GeToLeConstraintsPass final : public TransformationPass {
public:
    void debug(std::string& out) const override { out += "GeToLeConstraintsPass"; }
    static constexpr const char* NAME = "ge-to-le-constraints";
    std::string name() const override { return NAME; }
    std::vector<std::string> invalidates() const override { return {SpecsAnalysis::NAME}; }
    std::unique_ptr<TransformationPass> clone_box() const override {
        return std::make_unique<GeToLeConstraintsPass>(*this);
    }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    Solution backwards(Solution solution, const AnalysisCache&) const override { return solution; }
};

}  // namespace vexa
