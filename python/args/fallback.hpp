#pragma once
// Object arguments with attribute fallback.
//
// An argument of class C is either an instance of C (or a subclass) or any
// object carrying one in a fixed attribute (`_env`, `_v`, `_expr`, ...), one
// level deep. Otherwise: TypeError "Expected (Py)<Name>" without a cause.
// The value is copied out under a short shared borrow; an instance that is
// exclusively borrowed at that moment counts as not fitting.

#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

template <class T>
struct Found {
    const T* instance = nullptr;
    // Keeps an attribute's value alive while the instance is read.
    nb::object holder;
    explicit operator bool() const { return instance != nullptr; }
};

template <class T>
const T* fitting_instance(nb::handle object) {
    const T* instance = instance_of<T>(object);
    if (instance && !instance->borrow.exclusively_borrowed()) return instance;
    return nullptr;
}

// The instance of T that `object` is or carries in `attribute`.
template <class T>
Found<T> find_with_fallback(nb::handle object, const char* attribute) {
    if (const T* direct = fitting_instance<T>(object)) return {direct, {}};
    PyObject* carried = PyObject_GetAttrString(object.ptr(), attribute);
    if (!carried) {
        PyErr_Clear();
        return {};
    }
    nb::object holder = nb::steal(carried);
    const T* instance = fitting_instance<T>(holder);
    return {instance, instance ? std::move(holder) : nb::object()};
}

// Copies `copy(instance)` out of the argument, or raises "Expected (Py)<Name>".
template <class T, class Copy>
auto extract_with_fallback(nb::handle object, const char* attribute, const char* expected, Copy&& copy) {
    Found<T> found = find_with_fallback<T>(object, attribute);
    if (!found) raise(PyExc_TypeError, expected);
    SharedBorrow borrow(*found.instance);
    return copy(*found.instance);
}

}  // namespace vexa::py
