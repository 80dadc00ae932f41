/*
 * Copies a vector of doubles or unsigned 64-bit integers into a new heap buffer and hands it to
 * NumPy as a one-dimensional array, with a capsule that frees the buffer.
 */
#include "python/sol/numpy_lists.hpp"

#include <algorithm>

#include <nanobind/ndarray.h>

namespace vexa::py {
namespace {

template <class T>
nb::object copy_out(const std::vector<T>& values) {
    // One slot is allocated even for an empty list, so the buffer is never zero-sized; the shape
    // still says 0.
    T* data = new T[values.empty() ? 1 : values.size()];
    std::copy(values.begin(), values.end(), data);
    nb::capsule owner(data, [](void* p) noexcept { delete[] static_cast<T*>(p); });
    const std::size_t shape[1] = {values.size()};
    return nb::cast(nb::ndarray<nb::numpy, T, nb::ndim<1>>(data, 1, shape, owner));
}

}  // namespace

nb::object numpy_from(const std::vector<double>& values) { return copy_out(values); }
nb::object numpy_from(const std::vector<std::uint64_t>& values) { return copy_out(values); }

}  // namespace vexa::py
