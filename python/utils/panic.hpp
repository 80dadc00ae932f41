#pragma once
// The binding layer's panic exception: raised for internal faults met outside
// a guarded body (argument binding, thread checks, unguarded members, module
// start-up). It derives from BaseException, so `except Exception` does not
// catch it.

#include "python/utils/nb.hpp"

namespace vexa::py {

PyObject* panic_exception_class();

// Installs the translators that turn engine errors, faults and lock conflicts
// escaping a binding into Python exceptions.
void register_translators();

}  // namespace vexa::py
