#pragma once
// MinValueForConstraintAnalysis ("min-value-for-constraint"): a lower bound
// of every constraint's left side, by constraint name. A linear term of a
// variable with finite bounds contributes its least value over them; every
// other term (of an unbounded variable, quadratic and higher-order terms,
// the constant) contributes its coefficient when that is negative, the least
// value for variables of 0 and 1.

#include "engine/transform/base.hpp"

namespace vexa {

class MinValueForConstraintAnalysis final : public AnalysisPass {
public:
    void debug(std::string& out) const override { out += "MinValueForConstraintAnalysis"; }
    static constexpr const char* NAME = "min-value-for-constraint";
    std::string name() const override { return NAME; }
    std::unique_ptr<AnalysisPass> clone_box() const override {
        return std::make_unique<MinValueForConstraintAnalysis>(*this);
    }
    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const override;
};

// The lower bound of one expression as above.
double min_value(const Expression& lhs);

}  // namespace vexa
