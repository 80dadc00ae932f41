#pragma once
// Substitution of a variable in an expression.

#include <optional>
#include <vector>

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

// Replacements of many variables of one environment at once, by variable id.
// No replacement may hold a variable that is itself replaced: each is put in
// as it stands, so the result equals substituting them one after another.
class Replacements {
public:
    // `replacement` must belong to the environment of the expressions it is
    // applied to (checked there). Replacing an id twice is a fault.
    void add(VarId target, Expression replacement);

    bool empty() const noexcept { return targets_.empty(); }
    std::size_t size() const noexcept { return targets_.size(); }
    // The replacement of `id`, or null.
    const Expression* find(VarId id) const noexcept {
        return id < by_id_.size() && by_id_[id] ? &*by_id_[id] : nullptr;
    }
    // The replaced ids in the order they were added.
    const std::vector<VarId>& targets() const noexcept { return targets_; }

private:
    std::vector<std::optional<Expression>> by_id_;
    std::vector<VarId> targets_;
};

// `e` with every replaced variable substituted, in one walk over its terms
// (see the single-variable form for the order of the result). A term without
// replaced variables is copied; a term with some is the product of its
// factors, replaced where they are, times its bias. Coefficients of terms
// that several substitutions meet (two replaced factors in one term, or
// contributions that the one-at-a-time order would sum first and multiply
// afterwards) may differ from that order in the last bit. Fails with
// DifferentEnvironments when a replacement belongs to another environment.
Expression substitute(const Expression& e, const Replacements& replacements);

}  // namespace vexa
