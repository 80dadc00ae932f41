/*
 * Compares expressions across environments by content. Each (ours, theirs) pair of environment
 * blocks is compared once and cached in a map, together with the namesake id of each of our
 * variables. The read side of our environment is kept open for the later lookups. Each item of our
 * expression is then mapped to their ids and its bias checked against theirs.
 */
#include "engine/core/content_comparison.hpp"

#include <span>

#include "engine/core/expression.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The address of the shared block is the cache key, so every handle to one environment hits the
// same pair.
std::uintptr_t block_of(const ArcEnv& env) { return reinterpret_cast<std::uintptr_t>(env.handle().get()); }

}  // namespace

ContentComparison::Pair::Pair(const ArcEnv& ours_env, const ArcEnv& theirs_env)
    : ours(ours_env), theirs(theirs_env), same(ours.same_handle(theirs)) {
    ReadGuard<Environment> ours_read = ours.read();
    if (same) {
        equal = ours_read->contents_within_itself();
    } else {
        const ReadGuard<Environment> theirs_read = theirs.read();
        // Fills counterparts with their ids in our position order. Their read side is released at
        // the end of this block.
        equal = ours_read->contents_within(*theirs_read, &counterparts);
    }
    // Our read side is kept only for an equal pair, the only kind counterpart serves.
    if (equal) reading.emplace(std::move(ours_read));
}

VarId ContentComparison::Pair::counterpart(VarId id) const {
    const std::optional<std::uint32_t> position = (*reading)->find_position(id);
    if (!position) refuse_missing_id(id);
    if (same) return id;
    check(*position < counterparts.size(), "a variable has no recorded namesake");
    return counterparts[*position];
}

const ContentComparison::Pair& ContentComparison::pair_of(const ArcEnv& ours, const ArcEnv& theirs) {
    const Key key{block_of(ours), block_of(theirs)};
    if (auto found = pairs_.find(key); found != pairs_.end()) return found->second;
    // Built in place on a miss. The key is ordered (ours, theirs), since the test is one-sided.
    return pairs_.try_emplace(key, ours, theirs).first->second;
}

bool ContentComparison::environments(const ArcEnv& ours, const ArcEnv& theirs) { return pair_of(ours, theirs).equal; }

bool ContentComparison::expressions(const Expression& ours, const Expression& theirs) {
    const Pair& pair = pair_of(ours.env(), theirs.env());
    if (!pair.equal) return false;
    bool equal = true;
    ours.for_each_item([&](std::span<const VarId> ids, double bias) {
        // Every item's variables are looked up, even after a difference: a
        // variable missing from its own environment is refused whatever the
        // biases say.
        found_.clear();
        for (VarId id : ids) found_.push_back(pair.counterpart(id));
        if (!equal) return;
        double bias_there = DEFAULT_BIAS;
        switch (found_.size()) {
        // The item's arity selects their offset, linear, quadratic or higher-order store.
        case 0: bias_there = theirs.offset(); break;
        case 1: bias_there = theirs.linear(found_[0]); break;
        case 2: bias_there = theirs.quadratic(found_[0], found_[1]); break;
        default:
            // When their expression has no higher-order store, an item of three or more variables
            // cannot be matched.
            if (!theirs.higher_order()) {
                equal = false;
                return;
            }
            bias_there = theirs.higher_order(found_);
        }
        // Exact comparison, so a NaN bias never matches.
        equal = bias == bias_there;
    });
    return equal;
}

}  // namespace vexa
