#pragma once
// PyLpTranslator and PyMpsTranslator: LP and MPS text, given as text, as the
// name of a file or as a path object, into models, and models into text or
// files.

#include "python/utils/nb.hpp"

namespace vexa::py {

void bind_lp_mps_translators(nb::module_& module);

}  // namespace vexa::py
