#pragma once
// Which per-row list of a solution a statistic reads.

#include <cstdint>
#include <string_view>

namespace vexa {

enum class ValueSource : std::uint8_t { Raw = 0, Obj = 1 };

// The list's field name: "raw_energies" or "obj_values".
constexpr std::string_view to_string(ValueSource source) noexcept {
    return source == ValueSource::Raw ? "raw_energies" : "obj_values";
}

}  // namespace vexa
