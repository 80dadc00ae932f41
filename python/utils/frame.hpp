#pragma once
// Entry points written against the C API directly (module functions that
// need the interpreter's own calling convention) run their bodies in a call
// frame: every C++ exception becomes its Python exception through the one
// translation of `panic.hpp`, and nothing unwinds into the interpreter.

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

}  // namespace vexa::py
