#pragma once
// BinarySpinPass ("binary-spin"): converts between binary and spin
// variables. With target Binary every spin variable s becomes a new binary
// variable x through s = 1 - 2x; with target Spin every binary variable x
// becomes a new spin variable s through x = (1 - s) / 2 (and its inverted
// partner ~x, where there is one, through ~x = (1 + s) / 2). New names are
// "{prefix}_{old name}", the prefix "x" for target Binary and "s" for target
// Spin unless one is given.

#include <optional>
#include <string>

#include "engine/transform/base.hpp"

namespace vexa {

// The empty record of a conversion towards `vtype` (Binary or Spin); any
// other type fails with the plain message "Vtype '{}' not supported.".
BinarySpinInfo binary_spin_info(Vtype vtype);

class BinarySpinPass final : public TransformationPass {
public:
    explicit BinarySpinPass(Vtype vtype, std::optional<std::string> prefix = std::nullopt)
        : vtype_(vtype), prefix_(std::move(prefix)) {}

    void debug(std::string& out) const override;
    static constexpr const char* NAME = "binary-spin";
    std::string name() const override { return NAME; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<BinarySpinPass>(*this); }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    Solution backwards(Solution solution, const AnalysisCache& cache) const override;

private:
    Vtype vtype_;
    std::optional<std::string> prefix_;
};

}  // namespace vexa
