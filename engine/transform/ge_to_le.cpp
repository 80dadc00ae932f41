/*
 * Rewrites each >= constraint of the model in place as a <= constraint by negating both sides,
 * visiting constraints by position so each keeps its slot. It leaves no cache record and reports
 * DidTransform only when at least one constraint was rewritten.
 */
#include "engine/transform/ge_to_le.hpp"

#include "engine/core/ops.hpp"

namespace vexa {

TransformationOutcome GeToLeConstraintsPass::run(Model model, const AnalysisCache&) const {
    model.require_held_ids();
    ConstraintCollection& constraints = model.constraints_mut();
    bool rewritten = false;
    for (std::size_t position = 0; position < constraints.size(); ++position) {
        const Constraint& constraint = constraints.entries()[position].constraint;
        if (constraint.comparator() != Comparator::Ge) continue;
        // The right side is copied before the entry is restated, since restate replaces it; for
        // example, x - 2y >= 3 becomes -x + 2y <= -3.
        const double rhs = constraint.rhs();
        mul_assign(constraints.lhs_mut(position), -1.0);
        constraints.restate(position, Comparator::Le, -rhs);
        rewritten = true;
    }
    return {std::move(model), std::nullopt, rewritten ? ActionType::DidTransform : ActionType::DidNothing};
}

}  // namespace vexa
