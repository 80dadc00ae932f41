#pragma once
// Entry points written against the C API directly (module functions that
// need the interpreter's own calling convention) run their bodies in a call
// frame: every C++ exception becomes its Python exception through the one
// translation of `panic.hpp`, and nothing unwinds into the interpreter.

#include <initializer_list>
#include <string>

#include "python/utils/nb.hpp"
#include "python/utils/panic.hpp"

namespace vexa::py {

template <class Body>
PyObject* object_frame(Body&& body) noexcept {
    try {
        nb::object result = body();
        return result.release().ptr();
    } catch (...) {
        translate_current_exception();
        return nullptr;
    }
}

// Binds the arguments of a fast call with keywords to the parameter names, in
// order; absent ones stay null. Raises the interpreter-style TypeError for a
// wrong argument list.
void bind_fastcall(const char* function, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                   std::initializer_list<const char*> names, std::size_t required, PyObject** out);

}  // namespace vexa::py
