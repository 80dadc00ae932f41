#pragma once
// ContentComparison: the one-sided content tests (`equal_contents`) of one
// call, which may compare many expressions of the same two environments (a
// model's objective and every left side of its constraints).
//
// Each pair of environments (ours, theirs) is compared once, by name, type
// and bounds (ArcEnv::equal_contents), and that pass keeps what the terms
// need: for each of our variables, the id of its namesake in theirs. Two
// handles to one environment need neither walk: each variable is its own
// namesake. Our environment's read side is held from that pass to the end of
// the comparison, so the positions it recorded stay valid.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/arc_env.hpp"

namespace vexa {

class Expression;

class ContentComparison {
public:
    ContentComparison() = default;
    ContentComparison(const ContentComparison&) = delete;
    ContentComparison& operator=(const ContentComparison&) = delete;

    // ArcEnv::equal_contents(ours, theirs), worked out once per pair.
    bool environments(const ArcEnv& ours, const ArcEnv& theirs);
    // Expression::equal_contents: the environments pass, and every item of
    // `ours` has its counterpart, by names, with an equal bias in `theirs`.
    bool expressions(const Expression& ours, const Expression& theirs);

private:
    struct Pair {
        Pair(const ArcEnv& ours_env, const ArcEnv& theirs_env);
        // The id in theirs of our variable `id`; VariableNotExisting when
        // ours no longer holds it. Only for an equal pair.
        VarId counterpart(VarId id) const;

        // Declared before the guard, so that the guard goes first.
        ArcEnv ours;
        ArcEnv theirs;
        bool same;
        bool equal = false;
        // Ours, read while the pair is equal.
        std::optional<ReadGuard<Environment>> reading;
        // The namesakes' ids by our positions (two environments only).
        std::vector<VarId> counterparts;
    };
    using Key = std::pair<std::uintptr_t, std::uintptr_t>;

    const Pair& pair_of(const ArcEnv& ours, const ArcEnv& theirs);

    // Usually one pair: a model's expressions all belong to its environment.
    std::map<Key, Pair> pairs_;
    // The counterparts of one item's variables, reused across items.
    std::vector<VarId> found_;
};

}  // namespace vexa
