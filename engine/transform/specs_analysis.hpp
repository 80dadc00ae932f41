#pragma once
// The analyses of a model's specifications:
//   SpecsAnalysis ("specs")             records the model's specifications
//   CheckModelSpecsAnalysis ("check-specs")
//                                       stops the run when the model does not
//                                       satisfy the required ones; records nothing

#include "engine/transform/base.hpp"

namespace vexa {

class SpecsAnalysis final : public AnalysisPass {
public:
    void debug(std::string& out) const override { out += "SpecsAnalysis"; }
    static constexpr const char* NAME = "specs";
    std::string name() const override { return NAME; }
    std::unique_ptr<AnalysisPass> clone_box() const override { return std::make_unique<SpecsAnalysis>(*this); }
    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const override;
};

class CheckModelSpecsAnalysis final : public AnalysisPass {
public:
    explicit CheckModelSpecsAnalysis(Specs specs) : specs_(std::move(specs)) {}

    void debug(std::string& out) const override;
    static constexpr const char* NAME = "check-specs";
    std::string name() const override { return NAME; }
    std::unique_ptr<AnalysisPass> clone_box() const override {
        return std::make_unique<CheckModelSpecsAnalysis>(*this);
    }
    std::optional<AnalysisCacheElement> run(const Model& model, const AnalysisCache& cache) const override;

private:
    Specs specs_;
};

// "Specs { sense: Some(Min), vtypes: Some(EnumSet(Binary | Spin)), ..., max_num_variables: None }".
void append_specs_debug(std::string& out, const Specs& specs);

}  // namespace vexa
