/*
 * Rewrites a failed argument conversion as TypeError prefixed with the parameter's name, keeping
 * the original cause; str() failures in building the message are cleared and replaced by a fixed
 * placeholder.
 */
#include "python/args/arg_error.hpp"

#include "python/utils/guard.hpp"

namespace vexa::py {

std::string exception_message(nb::handle exception) {
    PyObject* text = PyObject_Str(exception.ptr());
    if (!text) {
        PyErr_Clear();
        return "<exception str() failed>";
    }
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(text, &size);
    std::string result = utf8 ? std::string(utf8, static_cast<std::size_t>(size)) : "<exception str() failed>";
    // Clearing here keeps a failed UTF-8 conversion from leaving an error set.
    if (!utf8) PyErr_Clear();
    Py_DECREF(text);
    return result;
}

void raise_argument_error(const char* parameter, nb::python_error& error) {
    resume_if_panic(error);
    // The bare rethrow needs a handled exception, so this runs only inside a catch, as in
    // convert_argument; the exact type test lets TypeError subclasses pass unchanged.
    if (error.type().ptr() != PyExc_TypeError) throw;
    std::string message = "argument '" + std::string(parameter) + "': " + exception_message(error.value());
    nb::object cause = nb::steal(PyException_GetCause(error.value().ptr()));
    nb::object text = nb::steal(PyUnicode_FromStringAndSize(message.data(), static_cast<Py_ssize_t>(message.size())));
    if (!text.is_valid()) throw nb::python_error();
    nb::object replaced = nb::steal(PyObject_CallOneArg(PyExc_TypeError, text.ptr()));
    if (!replaced.is_valid()) throw nb::python_error();
    if (cause.is_valid()) PyException_SetCause(replaced.ptr(), cause.release().ptr());
    // The new exception becomes the current error, which the python_error thrown next captures.
    PyErr_SetObject(PyExc_TypeError, replaced.ptr());
    throw nb::python_error();
}

void raise_negative(const std::string& received) {
    raise(PyExc_ValueError, "Expected a non-negative number, received: " + received);
}

}  // namespace vexa::py
