#include "python/sol/numpy_lists.hpp"

#include <algorithm>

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

ArrayView float_array(nb::handle array) {
    constexpr const char* REFUSED_AS = "PyArray<T, D>";
    if (!is_numpy_array(array)) raise_cast_error(array, REFUSED_AS);
    return ArrayView(array, ArrayElement::F64, 1, REFUSED_AS);
}

std::vector<double> copy_float_array(const ArrayView& array) {
    const std::span<const double> values = array.contiguous<double>();
    return {values.begin(), values.end()};
}

}  // namespace vexa::py
