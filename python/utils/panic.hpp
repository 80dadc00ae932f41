#pragma once
// The binding layer's panic exception, and the one translation of C++
// exceptions into Python exceptions that every boundary uses.

#include "python/utils/nb.hpp"

namespace vexa::py {

// Raised for internal faults met outside a guarded body (argument binding,
// thread checks, unguarded members, module start-up). It derives from
// BaseException, so `except Exception` does not catch it.
PyObject* panic_exception_class();

// Sets the Python exception for the C++ exception being handled; call it
// only inside a catch block. The one mapping of every boundary (nanobind's
// calls, the module's own C entry points, module start-up):
//   nb::python_error             restored as it is
//   nanobind's builtin errors    their Python class
//   VexaModelError               its error kind's class
//   InternalFault                the panic exception (a fault a guard did not catch)
//   LockConflict                 RuntimeError with its text
//   std::bad_alloc               MemoryError
//   anything else                SystemError
// MemoryError too when the Python exception, or its message, cannot be
// allocated.
// LockConflict is the one exception besides VexaModelError that crosses the
// engine's surface: a refused reader-writer lock, "Already mutably borrowed"
// or "Already borrowed", the same texts as a refused instance borrow.
void translate_current_exception() noexcept;

// Lets nanobind's calls use the translation above.
void register_translators();

}  // namespace vexa::py
