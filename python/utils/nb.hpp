#pragma once
// The one include of nanobind for the extension module, with the short names
// every binding file uses.

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

namespace nb = nanobind;

namespace vexa::py {

// Sets a Python exception of `type` with `message` and throws it into the
// binding layer, which raises it.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// The qualified name of an object's type, as error texts show it.
std::string type_qualname(nb::handle object);

}  // namespace vexa::py
