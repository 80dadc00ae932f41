#include "engine/core/expression_ids.hpp"

#include <algorithm>

namespace vexa {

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
