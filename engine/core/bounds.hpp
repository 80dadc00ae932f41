#pragma once
// Bounds of a variable in their two forms.
//
//   LazyBounds   as a caller gives them: each side may be left out
//   Bounds       as an environment stores them: both sides set
//   concretize   LazyBounds (or none at all) -> Bounds for a variable type,
//                with the per-type defaults and rules; throws InvalidBounds
//
// Giving no bounds (`std::nullopt`) differs from giving LazyBounds with both
// sides left out: Binary and Spin accept only the former.

#include <optional>

#include "engine/types/bound.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

struct LazyBounds {
    std::optional<Bound> lower;
    std::optional<Bound> upper;

    bool operator==(const LazyBounds&) const = default;
};

struct Bounds {
    Bound lower = Bound::unbounded();
    Bound upper = Bound::unbounded();

    // Sides compare as numbers: a NaN bound equals nothing.
    bool operator==(const Bounds&) const = default;

    // Whether `value` lies within both sides (an unbounded side admits all).
    // Inline: evaluating a solution tests every stored value.
    bool contains(double value) const {
        return (!lower.is_bounded() || value >= lower.value()) && (!upper.is_bounded() || value <= upper.value());
    }
};

// The bounds a variable of `vtype` gets when none are given.
Bounds default_bounds(Vtype vtype);

// Throws VexaModelError(InvalidBounds) when `vtype` refuses the bounds.
Bounds concretize(const std::optional<LazyBounds>& bounds, Vtype vtype);

}  // namespace vexa
