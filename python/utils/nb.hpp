#pragma once
// The one include of nanobind for the extension module, with the short names
// every binding file uses.

#include <nanobind/nanobind.h>
#include <nanobind/stl/optional.h>
#include <nanobind/stl/string.h>

#include <string>
#include <vector>

namespace nb = nanobind;

namespace vexa::py {

// Sets a Python exception of `type` with `message` and throws it into the
// binding layer, which raises it.
[[noreturn]] void raise(PyObject* type, const std::string& message);

// The qualified name of an object's type, as error texts show it.
std::string type_qualname(nb::handle object);

// A new list of str.
nb::list string_list(const std::vector<std::string>& texts);

}  // namespace vexa::py

namespace vexa::py {

// A parameter that reaches the binding as any object, None included: the
// binding converts it itself and reports its own errors.
inline auto param(const char* name) { return nb::arg(name).none(); }
// The operand of an operator or comparison method, any object, None
// included. It has no name, so no keyword matches it: called directly, the
// method takes its operands by position only, as the interpreter's own slot
// wrappers do.
inline auto positional() { return nb::arg().none(); }

// Python's NotImplemented, for comparisons and operators whose operand does
// not convert.
inline nb::object not_implemented() { return nb::borrow(Py_NotImplemented); }

}  // namespace vexa::py

namespace vexa::py {

// The truth of `a == b` through the full comparison protocol, without the
// identity shortcut (an object with a NaN inside may be unequal to itself).
bool truth_of_equality(nb::handle a, nb::handle b);

}  // namespace vexa::py
