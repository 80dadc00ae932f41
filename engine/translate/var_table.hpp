#pragma once
// The variables of an environment as the writers need them, read under one
// read lock: names, types and bounds by id, and the environment's order.

#include <string>
#include <vector>

#include "engine/core/arc_env.hpp"

namespace vexa {

class VarTable {
public:
    explicit VarTable(const ArcEnv& env);

    // The record of `id`; VariableNotExisting (the id in decimal) when the
    // environment does not hold it.
    const Variable& at(VarId id) const;
    // The ids in the environment's order.
    const std::vector<VarId>& order() const noexcept { return order_; }

private:
    std::vector<Variable> records_;  // by id; absent ids hold no record
    std::vector<bool> present_;
    std::vector<VarId> order_;
};

// Whether `name` holds a line feed, a carriage return, U+2028 or U+2029:
// written into a line-based file it would start a line of its own.
bool has_line_break(std::string_view name);

}  // namespace vexa
