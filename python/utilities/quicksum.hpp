#pragma once

#include "python/utils/nb.hpp"

namespace vexa::py {

// Adds the module function quicksum (a built-in function with the text
// signature "(iterable, start=None)").
void add_quicksum(nb::module_& module);

}  // namespace vexa::py
