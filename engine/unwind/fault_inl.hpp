#pragma once
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace vexa {

template <class To, class From>
To checked_cast(From value, std::source_location where) {
    static_assert(std::is_integral_v<To>);
    if constexpr (std::is_floating_point_v<From>) {
        // The range test is done in floating point on exactly representable
        // bounds: [min, max + 1) for the target type.
        constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
        constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max()) + 1.0L;
        if (!(std::isfinite(value) && static_cast<long double>(value) >= lo && static_cast<long double>(value) < hi))
            raise_fault("floating-point value out of range for integer conversion", where);
        return static_cast<To>(value);
    } else {
        if (!std::in_range<To>(value)) raise_fault("integer value out of range for conversion", where);
        return static_cast<To>(value);
    }
}

}  // namespace vexa
