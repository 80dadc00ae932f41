#pragma once
// Writable properties whose deletion is refused with AttributeError
// "can't delete attribute" (the interpreter's own text names the property).

#include "python/utils/nb.hpp"

namespace vexa::py {

// Gives the property `name` of `cls` a deleter that refuses.
void refuse_deletion(nb::handle cls, const char* name);

}  // namespace vexa::py
