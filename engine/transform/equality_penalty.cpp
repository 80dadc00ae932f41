#include "engine/transform/equality_penalty.hpp"

#include <vector>

#include "engine/core/debug_text.hpp"
#include "engine/core/env_check.hpp"
#include "engine/core/ops.hpp"

namespace vexa {
namespace {

// Penalties added to the objective one by one, their pairs put off: adding
// each penalty's pairs to the objective's large store at once would split
// and shift its chunks once per constraint, a cost that grows with the
// store. The pairs wait in the order they come and go in with one merge, in
// which every pair's bias is summed in the order the additions one by one
// would sum it (a zero one skipped, as there).
class PenaltySum {
public:
    explicit PenaltySum(Expression& objective) : objective_(objective) {}

    void add(Expression penalty) {
        // add_assign's way where it differs: a store that the objective
        // lacks is taken whole, and higher-order terms go in at once.
        if (!objective_.quadratic() || !penalty.quadratic() || penalty.higher_order() ||
            !same_env(objective_.env(), penalty.env())) {
            flush();
            add_assign(objective_, std::move(penalty));
            return;
        }
        objective_.linear_mut().add(penalty.linear());
        objective_.set_offset(penalty.offset() + objective_.offset());
        for (const PairTerm& pair : *penalty.quadratic()) pairs_.push_back(pair);
    }

    void flush() {
        if (pairs_.empty()) return;
        objective_.quadratic_mut()->add_items(std::move(pairs_));
        pairs_.clear();
    }

private:
    Expression& objective_;
    std::vector<PairTerm> pairs_;
};

}  // namespace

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
    // place.
    PenaltySum sum(model.objective_mut());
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
