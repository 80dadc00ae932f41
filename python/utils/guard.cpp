/*
 * Recognises the panic exception coming back from called Python code. It either turns that
 * exception into PyInternalPanicError or resumes it as an internal fault, printing a notice and
 * the traceback each time a panic is taken.
 */
#include "python/utils/guard.hpp"

#include <cstdio>

#include "python/errors/exceptions.hpp"
#include "python/utils/panic.hpp"

namespace vexa::py {

void raise_internal_panic(const std::string& message) { raise(ExcClass::InternalPanic, "internal panic: " + message); }

bool is_panic(const nb::python_error& error) {
    return PyErr_GivenExceptionMatches(error.type().ptr(), panic_exception_class()) != 0;
}

std::string take_panic(nb::python_error& error) {
    std::fputs("fault in Python code called by vexa_model, resuming it. Python stack trace below:\n", stderr);
    std::string text = error.what();
    // The exception's str() is preferred; if str() fails, the text from what() stays.
    nb::object message = nb::steal(PyObject_Str(error.value().ptr()));
    if (message.is_valid()) text = nb::cast<std::string>(message);
    // Clears any error left by str() so that restore() can make the original exception pending for
    // PyErr_Print, which reports and clears it.
    PyErr_Clear();
    error.restore();
    PyErr_Print();
    return text;
}

void resume_if_panic(nb::python_error& error) {
    // The fault was reported when it was first raised: no second report.
    if (is_panic(error)) resume_fault(take_panic(error));
}

void clear_unless_panic() {
    if (PyErr_ExceptionMatches(panic_exception_class())) {
        // Constructing the error fetches the pending exception.
        nb::python_error error;
        resume_fault(take_panic(error));
    }
    PyErr_Clear();
}

}  // namespace vexa::py
