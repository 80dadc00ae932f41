#pragma once
// A variable's record in its environment: bounds, name, optional inversion
// partner and type. A plain value; copies are independent.
//
// `partner` ties a Binary variable and its InvertedBinary counterpart: on the
// Binary it names the partner once one exists, on the InvertedBinary the
// Binary it inverts. Once set it is never cleared, even when the other side
// is removed.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/bounds.hpp"
#include "engine/types/varname.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

// A variable's id within its environment.
using VarId = std::uint32_t;
// An environment's process-wide id.
using EnvId = std::uint64_t;

// Marks `id` in `seen`, a set of ids by flag, and answers whether it was new.
// The flags grow at least twofold, so marking ids in rising order stays linear.
inline bool first_sight(std::vector<bool>& seen, VarId id) {
    if (id >= seen.size()) seen.resize(std::max<std::size_t>(std::size_t{id} + 1, seen.size() * 2), false);
    if (seen[id]) return false;
    seen[id] = true;
    return true;
}

struct Variable {
    Bounds bounds;
    VarName name;
    std::optional<VarId> partner;
    Vtype vtype = Vtype::Binary;

    // A record with concretised bounds and no partner. Applies no name rules
    // (they belong to the environment). Throws InvalidBounds.
    static Variable make(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds);
};

}  // namespace vexa
