#pragma once
// The result of a transformation written in Python: a `PyTransformationOutcome`
// object, a tuple (model, action) or a tuple (model, action, analysis).

#include "engine/transform/base.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// The engine outcome for what a pass returned. The model is a copy of the one
// returned; an analysis is kept as the very Python object. A value of none of
// the three forms is the TypeError that lists them.
TransformationOutcome outcome_to_engine(nb::handle result);

// A new PyTransformationOutcome object over `model`.
nb::object make_outcome(Model model, ActionType action, std::optional<nb::object> analysis);

void bind_outcome(nb::module_& module);

}  // namespace vexa::py
