#pragma once
// Argument conversions shared by the solution members: items that may be
// None, and the check every per-row list passes on its way into a solution.

#include <cstddef>
#include <optional>
#include <string>

#include "python/args/sequence.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

// None as an empty optional, anything else through `convert`: a list item
// that may be None (a parameter that may be None is a `nullable_param`).
template <class Convert>
auto nullable(Convert convert) {
    return [convert](nb::handle object) {
        using T = decltype(convert(object));
        if (object.is_none()) return std::optional<T>();
        return std::optional<T>(convert(object));
    };
}

// ValueError "{what} length does not match number of samples." unless the
// list has one entry per sample.
inline void check_sample_length(std::size_t length, std::size_t n, const char* what) {
    if (length != n) raise(PyExc_ValueError, std::string(what) + " length does not match number of samples.");
}

}  // namespace vexa::py
