#include "engine/transform/max_bias.hpp"

#include <cmath>

#include "engine/core/expression_ids.hpp"

namespace vexa {

std::optional<AnalysisCacheElement> MaxBiasAnalysis::run(const Model& model, const AnalysisCache&) const {
    // A variable gone from the environment has no bias to give.
    require_held_ids(model.objective(), *model.objective().env().read());
    double largest = 0.0;
    model.objective().for_each_item([&largest](std::span<const VarId> ids, double bias) {
        // NaN compares false and so is passed over.
        if (!ids.empty() && std::abs(bias) > largest) largest = std::abs(bias);
    });
    return MaxBias{largest};
}

}  // namespace vexa
