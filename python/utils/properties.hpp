#pragma once
// Property helpers: writable properties whose deletion is refused with
// AttributeError "can't delete attribute" (the interpreter's own text names
// the property), and the prose docstring of a property.

#include "python/utils/nb.hpp"

namespace vexa::py {

// Gives the property `name` of `cls` a deleter that refuses.
void refuse_deletion(nb::handle cls, const char* name);

// Gives the property `name` of a finished class the docstring `doc`
// (properties carry an empty one otherwise).
void document_property(nb::handle cls, const char* name, const char* doc);

}  // namespace vexa::py
