#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa {

enum class Sense : std::uint8_t { Min = 0, Max = 1 };

// "Minimize" or "Maximize".
std::string_view to_string(Sense sense);
// Reads "Minimize"/"Min" or "Maximize"/"Max".
std::optional<Sense> parse_sense(std::string_view text);

}  // namespace vexa
