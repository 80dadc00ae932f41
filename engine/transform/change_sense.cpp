/*
 * Reaches the wanted sense by negating the objective. backwards negates the objective values and
 * toggles the solution's sense back.
 */
#include "engine/transform/change_sense.hpp"

#include "engine/core/ops.hpp"

namespace vexa {

void ChangeSensePass::debug(std::string& out) const {
    out += "ChangeSensePass { sense: ";
    out += sense_ == Sense::Min ? "Min" : "Max";
    out += " }";
}

TransformationOutcome ChangeSensePass::run(Model model, const AnalysisCache&) const {
    model.require_held_ids();
    // Already in the wanted sense: nothing is negated and the step is DidNothing, so run_backwards
    // never calls backwards for it.
    if (model.sense() == sense_) return {std::move(model), std::nullopt, ActionType::DidNothing};
    mul_assign(model.objective_mut(), -1.0);
    model.set_sense(sense_);
    return {std::move(model), std::nullopt, ActionType::DidTransform};
}

Solution ChangeSensePass::backwards(Solution solution, const AnalysisCache&) const {
    if (solution.obj_values)
        for (double& value : *solution.obj_values) value *= -1.0;
    solution.sense = solution.sense == Sense::Min ? Sense::Max : Sense::Min;
    return solution;
}

}  // namespace vexa
