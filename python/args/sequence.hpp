#pragma once
// Plain element conversions and the list, dict and pair conversions built on
// them. Failures are Python exceptions, not yet named after a parameter (see
// convert_argument).

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/guard.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// A str (or subclass) as UTF-8; else "'{}' object cannot be cast as 'str'".
std::string extract_text(nb::handle object);
// The same, or nothing for an object that is no str: a key of names that
// cannot be there.
std::optional<std::string> try_text(nb::handle object);
// A float, or anything float() accepts through __float__/__index__.
double extract_float(nb::handle object);
// 0 .. 2^64-1 through __index__; the interpreter's exceptions otherwise.
std::uint64_t extract_u64(nb::handle object);
// 0 .. 2^32-1; OverflowError "out of range integral type conversion attempted".
std::uint32_t extract_u32(nb::handle object);
// Exactly a bool, or NumPy's bool scalar; else "'{}' object cannot be cast as 'bool'".
bool extract_bool(nb::handle object);
// An integer (through __index__) within the signed 64-bit range, or nothing;
// no error is left behind (operators decline quietly).
std::optional<std::int64_t> try_i64(nb::handle object);

// Makes room for a number of items an argument states: the length an object
// reports (`__len__` or `__length_hint__`) or an array's shape. Either may
// state more than any allocation can hold (a report may lie, a zero-stride
// array declares 2^62 elements over one byte): that is MemoryError, as for
// the interpreter's own list(), never a wrapped count or a length error.
template <class T>
void reserve_stated(std::vector<T>& items, std::size_t wanted) {
    if (wanted > items.max_size()) throw std::bad_alloc();
    items.reserve(wanted);
}

template <class T>
void reserve_reported(std::vector<T>& items, Py_ssize_t reported) {
    if (reported > 0) reserve_stated(items, static_cast<std::size_t>(reported));
}

// A sequence that is not a str, each item converted with `element`.
template <class Element>
auto extract_list(nb::handle object, Element&& element) {
    using T = decltype(element(object));
    if (PyUnicode_Check(object.ptr())) raise(PyExc_TypeError, "Can't extract `str` to `Vec`");
    if (!PySequence_Check(object.ptr())) raise_cast_error(object, "Sequence");
    std::vector<T> result;
    Py_ssize_t length = PySequence_Size(object.ptr());
    if (length < 0)
        clear_unless_panic();
    else
        reserve_reported(result, length);
    nb::object iterator = nb::steal(PyObject_GetIter(object.ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    while (PyObject* raw = PyIter_Next(iterator.ptr())) {
        nb::object item = nb::steal(raw);
        result.push_back(element(item));
    }
    if (PyErr_Occurred()) throw nb::python_error();
    return result;
}

// The conversion of a list parameter whose items `element` converts (for
// param(name, ...), or for the items of another list or dict).
template <class Element>
auto list_with(Element element) {
    return [element](nb::handle object) { return extract_list(object, element); };
}

// A dict (or subclass) walked in its own order; each key with `key`, each
// value with `value`. A dict changed by a conversion stops the call.
template <class Key, class Value>
auto extract_dict(nb::handle object, Key&& key, Value&& value) {
    using K = decltype(key(object));
    using V = decltype(value(object));
    if (!PyDict_Check(object.ptr())) raise_cast_error(object, "dict");
    std::vector<std::pair<K, V>> result;
    const Py_ssize_t size = PyDict_Size(object.ptr());
    result.reserve(static_cast<std::size_t>(size));
    Py_ssize_t position = 0;
    Py_ssize_t produced = 0;
    PyObject* raw_key = nullptr;
    PyObject* raw_value = nullptr;
    while (PyDict_Next(object.ptr(), &position, &raw_key, &raw_value)) {
        // Hold the entry: a conversion may run Python code that edits the dict.
        nb::object held_key = nb::borrow(raw_key);
        nb::object held_value = nb::borrow(raw_value);
        K k = key(held_key);
        V v = value(held_value);
        result.emplace_back(std::move(k), std::move(v));
        ++produced;
        if (PyDict_Size(object.ptr()) != size) raise_fault("dictionary changed size during iteration");
        if (produced > size) raise_fault("dictionary keys changed during iteration");
    }
    return result;
}

// A tuple (or subclass) of exactly two items.
template <class First, class Second>
auto extract_pair(nb::handle object, First&& first, Second&& second) {
    if (!PyTuple_Check(object.ptr())) raise_cast_error(object, "tuple");
    Py_ssize_t length = PyTuple_GET_SIZE(object.ptr());
    if (length != 2)
        raise(PyExc_ValueError, "expected tuple of length 2, but got tuple of length " + std::to_string(length));
    auto a = first(nb::handle(PyTuple_GET_ITEM(object.ptr(), 0)));
    auto b = second(nb::handle(PyTuple_GET_ITEM(object.ptr(), 1)));
    return std::make_pair(std::move(a), std::move(b));
}

}  // namespace vexa::py
