/*
 * Turns a vector of C++ strings into a new Python list of str, each decoded as UTF-8;
 * PyList_SET_ITEM hands each new string's reference to its preallocated slot.
 */
#include "python/translate/translate.hpp"

namespace vexa::py {

nb::object string_list(const std::vector<std::string>& texts) {
    nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(texts.size())));
    if (!list.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        PyObject* item = PyUnicode_FromStringAndSize(texts[i].data(), static_cast<Py_ssize_t>(texts[i].size()));
        if (item == nullptr) throw nb::python_error();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

}  // namespace vexa::py
