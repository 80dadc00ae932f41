#include "engine/transform/min_value.hpp"

#include <algorithm>
#include <cmath>

namespace vexa {

double min_value(const Expression& lhs) {
    double sum = -0.0;
    // The linear terms come first in the item walk; they are summed here in
    // the same order, with their variables' bounds read under one lock.
    {
        const auto env = lhs.env().read();
        for (const OneVarTerm& term : lhs.linear()) {
            const double bias = term.bias;
            if (is_zero_bias(bias) || std::isnan(bias)) continue;
            const Variable* var = env->try_get(term.idx);
            if (var && var->bounds.lower.is_bounded() && var->bounds.upper.is_bounded() &&
                std::isfinite(var->bounds.lower.value()) && std::isfinite(var->bounds.upper.value())) {
                const double least = std::min(bias * var->bounds.lower.value(), bias * var->bounds.upper.value());
                if (least != 0.0) sum += least;
            } else if (bias < 0.0) {
                sum += bias;
            }
        }
    }
    lhs.for_each_item([&sum](std::span<const VarId> ids, double bias) {
        if (ids.size() != 1 && bias < 0.0) sum += bias;
    });
    return sum;
}

std::optional<AnalysisCacheElement> MinValueForConstraintAnalysis::run(const Model& model, const AnalysisCache&) const {
    // A variable gone from the environment has no bounds to read.
    model.constraints().require_held_ids(model.environment());
    MinConstraintValues record;
    for (const auto& entry : model.constraints())
        record.vals.insert_or_assign(entry.key, min_value(entry.constraint.lhs()));
    return record;
}

}  // namespace vexa
