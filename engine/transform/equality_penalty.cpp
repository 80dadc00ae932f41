#include "engine/transform/equality_penalty.hpp"

#include <utility>

#include "engine/core/debug_text.hpp"
#include "engine/core/ops.hpp"

namespace vexa {

void EqualityConstraintsToQuadraticPenalty::debug(std::string& out) const {
    out += "EqualityConstraintsToQuadraticPenalty { penalty_scaling: ";
    append_debug_number(out, penalty_scaling_);
    out += " }";
}

TransformationOutcome EqualityConstraintsToQuadraticPenalty::run(Model model, const AnalysisCache& cache) const {
    const auto* max_bias = std::get_if<MaxBias>(cache.get(MaxBiasAnalysis::NAME));
    if (max_bias == nullptr)
        throw VexaModelError(
            ErrorKind::Internal,
            "expected cache entry 'max-bias' missing, requires 'MaxBiasAnalysis' to be executed first.");
    const double weight = (max_bias->val == 0.0 ? 1.0 : max_bias->val) * penalty_scaling_;

    if (model.constraints().empty()) return {std::move(model), std::nullopt, ActionType::DidNothing};
    // Only the objective changes in the loop, so the constraints are read in
    // place. The penalties go in through a running sum: adding each one's
    // terms to the objective's large stores at once would cost a share of
    // those stores per constraint.
    ExpressionSum sum(model.objective_mut());
    for (const ConstraintCollection::Entry& entry : model.constraints()) {
        const Constraint& constraint = entry.constraint;
        if (constraint.comparator() != Comparator::Eq)
            throw VexaModelError(ErrorKind::Internal,
                                 "cannot move inequality constraints to objective. Transform inequality constraints "
                                 "to equality constraints using the 'GeToLeConstraintsPass' and the "
                                 "'LeToEqConstraintsPass' first.");
        Expression penalty = constraint.lhs() - constraint.rhs();
        pow_assign(penalty, 2);
        mul_assign(penalty, weight);
        sum.add(std::move(penalty));
    }
    sum.flush();
    // Every constraint has moved: the collection goes at once rather than
    // one removal (a shift of all later entries) at a time.
    model.constraints_mut() = ConstraintCollection();
    return {std::move(model), std::nullopt, ActionType::DidTransform};
}

}  // namespace vexa
