/*
 * Converts one Python object at a time into a C++ string, double, unsigned or signed integer or
 * bool through the CPython C API. The extract_ functions throw nb::python_error carrying the
 * interpreter's pending exception, or raise a cast error naming the expected type. The try_
 * functions return nothing instead of throwing and leave no error set. try_text reuses
 * extract_text once its own str check has passed.
 */
#include "python/args/sequence.hpp"

namespace vexa::py {

std::string extract_text(nb::handle object) {
    if (!PyUnicode_Check(object.ptr())) raise_cast_error(object, "str");
    Py_ssize_t size = 0;
    // PyUnicode_AsUTF8AndSize returns null when the str cannot be encoded, for example one holding
    // lone surrogates. Passing the explicit size keeps embedded NUL characters in the result.
    const char* text = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (!text) throw nb::python_error();
    return std::string(text, static_cast<std::size_t>(size));
}

std::optional<std::string> try_text(nb::handle object) {
    if (!PyUnicode_Check(object.ptr())) return std::nullopt;
    return extract_text(object);
}

double extract_float(nb::handle object) {
    // Exact floats are read directly. Subclasses and other objects go through PyFloat_AsDouble,
    // which may call __float__ or __index__.
    if (PyFloat_CheckExact(object.ptr())) return PyFloat_AS_DOUBLE(object.ptr());
    double value = PyFloat_AsDouble(object.ptr());
    // -1.0 is also a legitimate value, so only a pending error marks failure.
    if (value == -1.0 && PyErr_Occurred()) throw nb::python_error();
    return value;
}

std::uint64_t extract_u64(nb::handle object) {
    // PyNumber_Index rejects floats and accepts anything with __index__. steal takes ownership of
    // the new reference it returns.
    nb::object index = nb::steal(PyNumber_Index(object.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    // A negative int or one above 2^64-1 sets OverflowError and yields all ones, which the next
    // check catches.
    unsigned long long value = PyLong_AsUnsignedLongLong(index.ptr());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) throw nb::python_error();
    return value;
}

std::uint32_t extract_u32(nb::handle object) {
    nb::object index = nb::steal(PyNumber_Index(object.ptr()));
    if (!index.is_valid()) throw nb::python_error();
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    if (value == -1 && PyErr_Occurred()) throw nb::python_error();
    // 2^32 = 4294967296 exceeds 0xFFFFFFFF and -1 is below zero, so both raise here. Values beyond
    // long long are caught by the overflow flag instead.
    if (overflow != 0 || value < 0 || value > 0xFFFFFFFFLL)
        raise(PyExc_OverflowError, "out of range integral type conversion attempted");
    return static_cast<std::uint32_t>(value);
}

bool extract_bool(nb::handle object) {
    if (object.ptr() == Py_True) return true;
    if (object.ptr() == Py_False) return false;
    nb::handle type = reinterpret_cast<PyObject*>(Py_TYPE(object.ptr()));
    // A type without __module__ is not an error of its own. The pending exception is cleared and
    // the object falls through to the cast error.
    nb::object module = nb::steal(PyObject_GetAttrString(type.ptr(), "__module__"));
    if (!module.is_valid()) PyErr_Clear();
    std::string name = type_qualname(object);
    // NumPy's scalar is recognised by module and qualified name, without importing NumPy. Its
    // truth then comes from PyObject_IsTrue.
    if (module.is_valid() && PyUnicode_Check(module.ptr()) && nb::cast<std::string>(module) == "numpy" &&
        (name == "bool_" || name == "bool")) {
        int truth = PyObject_IsTrue(object.ptr());
        if (truth < 0) throw nb::python_error();
        return truth != 0;
    }
    raise_cast_error(object, "bool");
}

std::optional<std::int64_t> try_i64(nb::handle object) {
    PyObject* index = PyNumber_Index(object.ptr());
    if (!index) {
        // A non-integer operand such as a float yields nothing rather than an exception.
        clear_unless_panic();
        return std::nullopt;
    }
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(index, &overflow);
    Py_DECREF(index);
    // Overflow sets no exception, only the flag, so both failure paths return nothing. PyErr_Clear
    // removes any error the conversion did set.
    if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

}  // namespace vexa::py
