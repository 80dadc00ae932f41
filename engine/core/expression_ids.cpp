/*
 * Holds the out-of-line id walks: a check that throws for the first id no longer held, the thrower
 * the inline look-ups call, and the largest-id scan.
 */
#include "engine/core/expression_ids.hpp"

#include <algorithm>

#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {

void require_held_ids(const Expression& e, const Environment& env) {
    // An environment that never lost a variable skips the walk entirely.
    if (env.none_removed()) return;
    for_each_id(e, [&env](VarId id) {
        if (!env.contains(id)) throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id));
    });
}

void refuse_missing_id(VarId id) { throw VexaModelError(ErrorKind::VariableNotExisting, decimal(id)); }

VarId largest_id(const Expression& e) {
    // The linear ids ascend and a pair's neighbour is its larger id.
    VarId largest = e.linear().empty() ? 0 : e.linear().terms().last_key();
    if (e.quadratic())
        e.quadratic()->pairs().for_each([&](const PairTerm& t) { largest = std::max(largest, t.col()); });
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double) {
            for (VarId id : ids) largest = std::max(largest, id);
        });
    }
    return largest;
}

}  // namespace vexa
