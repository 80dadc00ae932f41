#pragma once
// Substitution of a variable in an expression.

#include <cstdint>
#include <optional>
#include <span>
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

// Whether substituting for `target` gives `e` back entry for entry, bit for
// bit (Expression::identical), so that a caller may keep `e` instead: `e`
// holds no entry of `target`, no entry whose bias is zero (the walk skips
// those), no store that is present but empty, no quadratic row without
// neighbours, and no offset of -0.0. One read of e's terms; the environment
// is not read.
bool substitute_keeps(const Expression& e, VarId target);

// Replacements of many variables of one environment at once, by variable id.
// No replacement may hold a variable that is itself replaced: each is put in
// as it stands, so the result equals substituting them one after another.
//
// A replacement of linear terms and an offset only (that of every pass that
// re-encodes variables) also has its terms kept in one flat list, with a
// head that says where they lie and holds the offset: a walk over many
// expressions then reads each replacement it meets in one place, not through
// the chunks of its expression's store.
class Replacements {
public:
    // A replacement of linear terms, in ascending id order, and an offset.
    struct Flat {
        std::span<const OneVarTerm> terms;
        double offset;
    };

    // `replacement` must belong to the environment of the expressions it is
    // applied to (checked there). Fails with DifferentEnvironments when it
    // belongs to another environment than the replacements before it, so
    // that one check per expression covers them all. Replacing an id twice
    // is a fault. A failure leaves the replacements as they were.
    void add(VarId target, Expression replacement);

    bool empty() const noexcept { return targets_.empty(); }
    std::size_t size() const noexcept { return targets_.size(); }
    // The environment of every replacement; there must be one.
    const ArcEnv& env() const;
    // The replacement of `id`, or null.
    const Expression* find(VarId id) const noexcept {
        if (id >= slots_.size() || slots_[id].expression == NONE) return nullptr;
        return &expressions_[slots_[id].expression];
    }
    // The replacement of `id` when it holds no products; nothing when `id` is
    // not replaced or its replacement holds products.
    std::optional<Flat> find_flat(VarId id) const noexcept {
        if (id >= slots_.size() || slots_[id].flat.count == NONE) return std::nullopt;
        const FlatHead& head = slots_[id].flat;
        return Flat{std::span<const OneVarTerm>(flat_terms_).subspan(head.start, head.count), head.offset};
    }
    // The replaced ids in the order they were added.
    const std::vector<VarId>& targets() const noexcept { return targets_; }

private:
    static constexpr std::uint32_t NONE = ~std::uint32_t{0};

    // A replacement without products: where its terms lie in `flat_terms_`,
    // and its offset. A count of NONE marks a replacement holding products.
    struct FlatHead {
        std::uint32_t start = 0;
        std::uint32_t count = NONE;
        double offset = 0.0;
    };
    // Where the replacement of an id is: its place in `expressions_`, and
    // its head when it holds no products.
    struct Slot {
        std::uint32_t expression = NONE;
        FlatHead flat;
    };

    // By id.
    std::vector<Slot> slots_;
    // In the order of `add`.
    std::vector<VarId> targets_;
    std::vector<Expression> expressions_;
    std::vector<OneVarTerm> flat_terms_;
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
