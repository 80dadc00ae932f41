/*
 * Small C API helpers for the binding layer: raising a Python exception as a C++ throw, reading a
 * type's qualified name for error texts, building a list of str, and reducing `==` to a bool. A
 * failed C API call either throws nb::python_error or, in type_qualname, is cleared in favour of a
 * fixed text.
 */
#include "python/utils/nb.hpp"

namespace vexa::py {

void raise(PyObject* type, const std::string& message) {
    PyErr_SetString(type, message.c_str());
    throw nb::python_error();
}

std::string type_qualname(nb::handle object) {
    // Reads __qualname__ of the object's type, not of the object, so an instance of a nested class
    // shows as, for example, "Outer.Inner".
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
    // Clears an AttributeError or encoding error from the failed lookup, so the caller gets the
    // fixed text with no pending exception.
    PyErr_Clear();
    return "<failed to extract type name>";
}

nb::list string_list(const std::vector<std::string>& texts) {
    // The new list's slots are empty until filled; PyList_SET_ITEM takes over each item's
    // reference, so the items need no release here.
    nb::list list = nb::steal<nb::list>(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (!list.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject* item = PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
        if (item == nullptr) throw nb::python_error();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

}  // namespace vexa::py

namespace vexa::py {

bool truth_of_equality(nb::handle a, nb::handle b) {
    nb::object result = nb::steal(PyObject_RichCompare(a.ptr(), b.ptr(), Py_EQ));
    if (!result.is_valid()) throw nb::python_error();
    // Returns -1 on error, for example when the comparison result's __bool__ raises.
    int truth = PyObject_IsTrue(result.ptr());
    if (truth < 0) throw nb::python_error();
    return truth != 0;
}

}  // namespace vexa::py
