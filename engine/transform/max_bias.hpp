#pragma once
// MaxBiasAnalysis ("max-bias"): the largest absolute coefficient of the
// objective's terms (not its constant, not the constraints); 0 without terms.

#include "engine/transform/base.hpp"

namespace vexa {

class MaxBiasAnalysis final : public AnalysisPass {
public:
    void debug(std::string& out) const override { out += "MaxBiasAnalysis"; }
    static constexpr const char* NAME = "max-bias";
    std::string name() const override { return NAME; }
    std::unique_ptr<AnalysisPass> clone_box() const override { return std::make_unique<MaxBiasAnalysis>(*this); }
    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const override;
};

}  // namespace vexa
