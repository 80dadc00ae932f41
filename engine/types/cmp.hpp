/*
 * Three comparison kinds, each printed by to_string as its operator symbol.
 */
#pragma once
#include <cstdint>
#include <string_view>

namespace vexa {

enum class Comparator : std::uint8_t { Eq = 0, Le = 1, Ge = 2 };

// "==", "<=" or ">=".
std::string_view to_string(Comparator comparator);

}  // namespace vexa
