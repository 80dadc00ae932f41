/*
 * Turns each <= constraint into an equality by subtracting a new integer slack variable. The
 * slack's bounds come from the "min-value-for-constraint" record and the constraint's right side.
 * The slack names actually used are recorded so backwards can drop those columns.
 */
#include "engine/transform/le_to_eq.hpp"

#include <cmath>

#include "engine/core/environment.hpp"
#include "engine/core/ops.hpp"

namespace vexa {
namespace {

// NaN and infinities fail the isfinite test; 2.0 passes, 2.5 does not.
bool whole(double value) { return std::isfinite(value) && std::trunc(value) == value; }

// An integer slack keeps every feasible point only when the left side takes
// whole values: whole coefficients (and constant) and a whole right side.
bool whole_numbers(const Constraint& constraint) {
    if (!whole(constraint.rhs())) return false;
    bool all_whole = true;
    constraint.lhs().for_each_item(
        [&all_whole](std::span<const VarId>, double bias) { all_whole = all_whole && whole(bias); });
    return all_whole;
}

}  // namespace

TransformationOutcome LeToEqConstraintsPass::run(Model model, const AnalysisCache& cache) const {
    // The analysis record must be in the cache; without it the pass fails with kind Internal
    // before anything is changed.
    const auto* minimums = std::get_if<MinConstraintValues>(cache.get(MinValueForConstraintAnalysis::NAME));
    if (minimums == nullptr)
        throw VexaModelError(ErrorKind::Internal, "required cache does not exist or is malformed.");

    SlackNames slacks;
    ConstraintCollection& constraints = model.constraints_mut();
    for (std::size_t position = 0; position < constraints.size(); ++position) {
        const ConstraintCollection::Entry& entry = constraints.entries()[position];
        const Constraint& constraint = entry.constraint;
        if (constraint.comparator() != Comparator::Le) continue;
        // A <= constraint with no entry, such as one added after the analysis ran, stops the pass
        // with NoConstraintForKey.
        const double* least = minimums->vals.find(entry.key);
        if (least == nullptr)
            throw VexaModelError(ErrorKind::NoConstraintForKey,
                                 "cache does not contain an entry for constraint '" + entry.key + "'");
        if (!whole_numbers(constraint))
            throw error("constraint '" + entry.key +
                        "' has coefficients or a right side that are not whole numbers; an integer slack variable "
                        "would lose feasible points");

        // A constraint's name may hold characters a variable's may not.
        const VarRef slack = model.add_var_with_fallback(
            legal_variable_name("slack_" + entry.key), Vtype::Integer,
            LazyBounds{Bound::bounded(*least), Bound::bounded(constraint.rhs())}, std::nullopt);
        // Example: x - y <= 1 with x, y in [0,2] has minimum -2. It becomes x - y - slack == 0
        // with slack in [-2,1].
        sub_assign(constraints.lhs_mut(position), slack);
        constraints.restate(position, Comparator::Eq, 0.0);
        // The name the environment actually gave is stored, which may be the fallback name, so
        // backwards removes the right column.
        slacks.names.push_back(slack.name());
    }
    // No <= constraint means no slack and no record, so backwards finds nothing and returns the
    // solution unchanged.
    if (slacks.names.empty()) return {std::move(model), std::nullopt, ActionType::DidNothing};
    return {std::move(model), std::move(slacks), ActionType::DidTransform};
}

Solution LeToEqConstraintsPass::backwards(Solution solution, const AnalysisCache& cache) const {
    const auto* slacks = std::get_if<SlackNames>(cache.get(name()));
    if (slacks == nullptr) return solution;
    // Only the recorded slack columns are removed; all other columns are left as they were.
    solution.remove_cols(slacks->names);
    solution.aggregate();
    return solution;
}

}  // namespace vexa
