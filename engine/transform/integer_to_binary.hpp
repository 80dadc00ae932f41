#pragma once
// IntegerToBinaryPass ("integer-to-binary"): writes every bounded integer
// variable x as its lower bound plus a weighted sum of new binary variables
// x_b0, x_b1, ..., whose weights 1, 2, 4, ..., and a last one that tops the
// sum up to the range, reach every whole number of the range exactly once
// or more. Backwards rebuilds each integer column from its binaries.

#include <cstdint>
#include <vector>

#include "engine/transform/base.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {

// The weights of a range R >= 1: 2^0 .. 2^(k-2) and R - 2^(k-1) + 1, with k
// the bit length of R. They add up to R and every whole number from 0 to R
// is the sum of some of them.
std::vector<std::uint64_t> binary_encoding(std::uint64_t range);

class IntegerToBinaryPass final : public TransformationPass {
public:
    void debug(std::string& out) const override { out += "IntegerToBinaryPass"; }
    static constexpr const char* NAME = "integer-to-binary";
    std::string name() const override { return NAME; }
    std::unique_ptr<TransformationPass> clone_box() const override {
        return std::make_unique<IntegerToBinaryPass>(*this);
    }
    std::vector<std::string> invalidates() const override { return {SpecsAnalysis::NAME}; }
    TransformationOutcome run(Model model, const AnalysisCache& cache) const override;
    Solution backwards(Solution solution, const AnalysisCache& cache) const override;
};

}  // namespace vexa
