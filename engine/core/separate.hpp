#pragma once
// Separation of an expression by a list of variables.

#include <span>
#include <utility>

#include "engine/core/expression.hpp"

namespace vexa {

// (involving, rest): the non-zero terms that hold at least one of `vars`,
// with offset 0.0, and the other non-zero terms with e's offset (zero or
// not). Zero-bias terms go to neither part; no term is split, scaled or
// merged. All variables are checked for their environment
// (DifferentEnvironments) before any is checked for existence
// (VariableNotExisting), each in list order. `e` stays unchanged.
std::pair<Expression, Expression> separate(const Expression& e, std::span<const VarRef> vars);

}  // namespace vexa
