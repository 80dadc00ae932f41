#pragma once
// One-dimensional NumPy arrays copied from and into per-row lists.

#include <cstdint>
#include <vector>

#include "python/args/arrays.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// A new array owning a copy of the values.
nb::object numpy_from(const std::vector<double>& values);
nb::object numpy_from(const std::vector<std::uint64_t>& values);

// A one-dimensional float64 NumPy array (of exactly NumPy's array type),
// else a cast error naming NumPy's array type.
ArrayView float_array(nb::handle array);
// The entries of such an array; TypeError "The given array is not
// contiguous" unless it is contiguous.
std::vector<double> copy_float_array(const ArrayView& array);

}  // namespace vexa::py
