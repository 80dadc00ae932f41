#pragma once
// Entry points written against the C API directly (module functions that
// need the interpreter's own calling convention) run their bodies in a call
// frame: every C++ exception becomes the Python exception nanobind would
// raise for it, and nothing unwinds into the interpreter.

#include <initializer_list>
#include <string>

#include "python/utils/nb.hpp"

namespace vexa::py {

// Sets the Python exception for the exception being handled.
void set_exception_from_current() noexcept;

template <class Body>
PyObject* object_frame(Body&& body) noexcept {
    try {
        nb::object result = body();
        return result.release().ptr();
    } catch (...) {
        set_exception_from_current();
        return nullptr;
    }
}

// Binds the arguments of a fast call with keywords to the parameter names, in
// order; absent ones stay null. Raises the interpreter-style TypeError for a
// wrong argument list.
void bind_fastcall(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   std::initializer_list<const char*> names, std::size_t required, PyObject** out);

}  // namespace vexa::py
