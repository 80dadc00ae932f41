#pragma once
// One-dimensional NumPy arrays copied from per-row lists.

#include <cstdint>
#include <vector>

#include "python/utils/nb.hpp"

namespace vexa::py {

// A new array owning a copy of the values.
nb::object numpy_from(const std::vector<double>& values);
nb::object numpy_from(const std::vector<std::uint64_t>& values);

}  // namespace vexa::py
