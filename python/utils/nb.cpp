#include "python/utils/nb.hpp"

namespace vexa::py {

void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw nb::python_error();
}

std::string type_qualname(nb::handle object) {
    PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(object.ptr())), "__qualname__");
    if (name && PyUnicode_Check(name)) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(name, &size);
        if (text) {
            std::string result(text, static_cast<std::size_t>(size));
            Py_DECREF(name);
            return result;
        }
    }
    Py_XDECREF(name);
    PyErr_Clear();
    return "<failed to extract type name>";
}

}  // namespace vexa::py
