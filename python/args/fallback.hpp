#pragma once
// Object arguments with attribute fallback, generated from the class table.
//
// An argument of class C is either an instance of C (or a subclass) or any
// object carrying one in C's carrier attribute (`_env`, `_v`, `_expr`, ...),
// one level deep. Otherwise: TypeError with C's "Expected (Py)..." text and no
// cause. What the argument holds is C's `arg_value()` (a share or a copy),
// taken under a short shared borrow; an instance that is exclusively borrowed
// at that moment counts as not fitting.

#include <optional>
#include <type_traits>
#include <utility>

#include "python/utils/classes.hpp"
#include "python/utils/guard.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

template <class T>
using ArgValue = std::decay_t<decltype(std::declval<const T&>().arg_value())>;

template <class T>
struct Found {
    const T* instance = nullptr;
    // Keeps an attribute's value alive while the instance is read.
    nb::object holder;
    explicit operator bool() const { return instance != nullptr; }
};

// The instance of T that `object` is or carries, unless it is exclusively
// borrowed.
template <class T>
Found<T> find_with_fallback(nb::handle object) {
    static_assert(info_of<T>().carrier != nullptr, "the class takes no wrapped arguments");
    const T* direct = find<T>(object);
    if (direct && !direct->borrow.exclusively_borrowed()) return {direct, {}};
    PyObject* carried = PyObject_GetAttrString(object.ptr(), info_of<T>().carrier);
    if (!carried) {
        clear_unless_panic();
        return {};
    }
    nb::object holder = nb::steal(carried);
    const T* instance = find<T>(holder);
    if (!instance || instance->borrow.exclusively_borrowed()) return {};
    return {instance, std::move(holder)};
}

// The argument value, or TypeError "Expected (Py)<Name>".
template <class T>
ArgValue<T> extract_arg(nb::handle object) {
    Found<T> found = find_with_fallback<T>(object);
    if (!found) raise(PyExc_TypeError, info_of<T>().expected);
    SharedBorrow borrow(*found.instance);
    return found.instance->arg_value();
}

// The same, or nothing where it does not fit (comparisons and operators).
template <class T>
std::optional<ArgValue<T>> try_arg(nb::handle object) {
    Found<T> found = find_with_fallback<T>(object);
    if (!found) return std::nullopt;
    SharedBorrow borrow(*found.instance);
    return found.instance->arg_value();
}

}  // namespace vexa::py
