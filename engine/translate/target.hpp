#pragma once
// The external forms a model is translated to or from. Only a name: no
// translation takes it as an argument.

#include <cstdint>
#include <string_view>

namespace vexa {

enum class TranslationTarget : std::uint8_t { Qubo = 0, Lp = 1, Mps = 2, Bqm = 3, Cqm = 4 };

// "Qubo", "Lp", "Mps", "Bqm", "Cqm".
std::string_view to_string(TranslationTarget target);

}  // namespace vexa
