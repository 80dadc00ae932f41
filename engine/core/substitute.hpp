#pragma once
// Substitution of a variable in an expression.

#include "engine/core/expression.hpp"

namespace vexa {

// `e` with every occurrence of `target` replaced by `replacement`, multiplied
// out, as a new expression in e's environment; `e` and the environment stay
// unchanged. Zero-bias terms of `e` are skipped; its offset is added last.
// Fails with DifferentEnvironments when the target or the replacement belongs
// to another environment (checked in that order), VariableNotExisting when
// the target was removed, and with the error of any product made for a term
// that holds the target.
Expression substitute(const Expression& e, const VarRef& target, const Expression& replacement);

}  // namespace vexa
