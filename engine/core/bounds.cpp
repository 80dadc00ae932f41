/*
 * Turns optional, partly given bounds into the stored bounds of a variable type. It starts from
 * the type's defaults, applies the given sides and checks integer bounds for whole numbers. Every
 * refusal is a VexaModelError of kind InvalidBounds.
 */
#include "engine/core/bounds.hpp"

#include <cmath>
#include <string>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// A whole number: the value less its truncation is exactly zero, which NaN
// and the infinities fail.
bool is_whole(const Bound& side) { return !side.is_bounded() || side.value() - std::trunc(side.value()) == 0.0; }

}  // namespace

Bounds default_bounds(Vtype vtype) {
    switch (vtype) {
    case Vtype::Binary:
    case Vtype::InvertedBinary: return {Bound::bounded(0.0), Bound::bounded(1.0)};
    case Vtype::Spin: return {Bound::bounded(-1.0), Bound::bounded(1.0)};
    case Vtype::Integer:
    case Vtype::Real: return {Bound::bounded(0.0), Bound::unbounded()};
    }
    // Reached only by a Vtype value outside the listed cases.
    raise_fault("invalid Vtype value");
}

Bounds concretize(const std::optional<LazyBounds>& given, Vtype vtype) {
    Bounds bounds = default_bounds(vtype);
    if (given) {
        // Binary and Spin refuse any given LazyBounds, even one with both sides left out.
        if (vtype == Vtype::Binary || vtype == Vtype::Spin)
            throw VexaModelError(ErrorKind::InvalidBounds,
                                 "cannot set bounds for vtype " + std::string(to_string(vtype)));
        // A missing lower side becomes 0. A missing upper side becomes 1 for InvertedBinary and
        // unbounded otherwise.
        bounds.lower = given->lower.value_or(Bound::bounded(0.0));
        bounds.upper = given->upper.value_or(vtype == Vtype::InvertedBinary ? Bound::bounded(1.0) : Bound::unbounded());
    }
    // Applies to the defaults as well, which pass because they are 0 and unbounded.
    if (vtype == Vtype::Integer) {
        bool lower_ok = is_whole(bounds.lower);
        bool upper_ok = is_whole(bounds.upper);
        if (!lower_ok || !upper_ok) {
            // For example, Integer with a lower bound of 2.5 and an upper bound of 4 gives
            // "Invalid lower bound for integer variable."
            std::string_view sides = !lower_ok && !upper_ok ? "lower and upper" : !lower_ok ? "lower" : "upper";
            throw VexaModelError(ErrorKind::InvalidBounds,
                                 "Invalid " + std::string(sides) + " bound for integer variable.");
        }
    }
    return bounds;
}

}  // namespace vexa
