#pragma once
// One side of a variable's bounds: a number, or no limit.

#include <string>

namespace vexa {

class Bound {
public:
    static constexpr Bound unbounded() { return Bound(); }
    static constexpr Bound bounded(double value) { return Bound(value); }

    constexpr bool is_bounded() const { return bounded_; }
    // The limit; only meaningful when bounded.
    constexpr double value() const { return value_; }

    // Bitwise-exact in the value would make NaN equal itself; bounds compare
    // as numbers, so a NaN bound is unequal even to itself.
    constexpr bool operator==(const Bound& other) const {
        return bounded_ == other.bounded_ && (!bounded_ || value_ == other.value_);
    }

private:
    constexpr Bound() = default;
    constexpr explicit Bound(double value) : bounded_(true), value_(value) {}
    bool bounded_ = false;
    double value_ = 0.0;
};

// "Unbounded" or the value in the shared number form.
std::string to_string(const Bound& bound);

}  // namespace vexa
