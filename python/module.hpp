#pragma once
// The binding functions the module body calls, one per topic.

#include "python/utils/nb.hpp"

namespace vexa::py {

// Development builds only: `_vx._testing`, hooks that raise faults on purpose.
void bind_test_hooks(nb::module_& module);
void bind_transform_test_hooks(nb::module_& testing);

}  // namespace vexa::py
