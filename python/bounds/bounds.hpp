#pragma once
// PyBounds, the unbounded marker PyUnbounded, and the conversion of one bound
// argument.
//
// A PyBounds holds one share of a locked BoundsContent: concrete bounds (both
// sides set, as a variable has them) or lazy bounds (as a caller states them,
// each side possibly absent). It never changes after it is made.

#include <optional>
#include <variant>

#include "engine/core/bounds.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using BoundsContent = std::variant<Bounds, LazyBounds>;
using SharedBounds = Shared<Locked<BoundsContent>>;

struct PyBounds : Instance {
    static constexpr ClassId CLASS = ClassId::Bounds;
    SharedBounds content;
    const SharedBounds& arg_value() const { return content; }
};

struct PyUnbounded : Instance {
    static constexpr ClassId CLASS = ClassId::Unbounded;
};

// The content as lazy bounds, read under its read lock; concrete content has
// both sides present.
LazyBounds to_lazy(const SharedBounds& content);

// A new PyBounds object holding `content` in a block of its own.
nb::object make_bounds(BoundsContent content);

// One bound argument: a number, no bound (None) or unbounded (the marker).
// Anything else: PyVexaModelError "Expected float, None, or 'Unbounded'".
std::optional<Bound> extract_bound_value(nb::handle object);
bool is_unbounded_marker(nb::handle object);

void bind_unbounded(nb::module_& module);
void bind_bounds(nb::module_& module);

}  // namespace vexa::py
