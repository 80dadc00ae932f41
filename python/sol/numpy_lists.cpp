#include "python/sol/numpy_lists.hpp"

#include <algorithm>
#include <cstring>

#include <nanobind/ndarray.h>

#include "python/utils/classes.hpp"

namespace vexa::py {
namespace {

template <class T>
nb::object copy_out(const std::vector<T>& values) {
    T* data = new T[values.empty() ? 1 : values.size()];
    std::copy(values.begin(), values.end(), data);
    nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<T*>(p); });
    const std::size_t shape[1] = {values.size()};
    return nb::cast(nb::ndarray<nb::numpy, T, nb::ndim<1>>(data, 1, shape, owner));
}

bool is_numpy_array(nb::handle object) {
    nb::handle type = reinterpret_cast<PyObject*>(Py_TYPE(object.ptr()));
    nb::object module = nb::getattr(type, "__module__", nb::none());
    return PyUnicode_Check(module.ptr()) && nb::cast<std::string>(module) == "numpy" &&
           nb::cast<std::string>(nb::getattr(type, "__name__")) == "ndarray";
}

}  // namespace

nb::object numpy_from(const std::vector<double>& values) { return copy_out(values); }
nb::object numpy_from(const std::vector<std::uint64_t>& values) { return copy_out(values); }

void check_float_array(nb::handle array) {
    if (!is_numpy_array(array)) raise_cast_error(array, "PyArray<T, D>");
    nb::module_ numpy = nb::module_::import_("numpy");
    const bool float64 = array.attr("dtype").equal(numpy.attr("dtype")("float64"));
    if (!float64 || nb::cast<long>(array.attr("ndim")) != 1) raise_cast_error(array, "PyArray<T, D>");
}

std::vector<double> copy_float_array(nb::handle array) {
    nb::object flags = array.attr("flags");
    if (!nb::cast<bool>(flags.attr("c_contiguous")) && !nb::cast<bool>(flags.attr("f_contiguous")))
        raise(PyExc_TypeError, "The given array is not contiguous");
    const auto length = nb::cast<std::size_t>(array.attr("size"));
    std::vector<double> values(length);
    if (length > 0) {
        const auto address = nb::cast<std::uintptr_t>(array.attr("ctypes").attr("data"));
        std::memcpy(values.data(), reinterpret_cast<const void*>(address), length * sizeof(double));
    }
    return values;
}

}  // namespace vexa::py
