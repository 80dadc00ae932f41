#pragma once
// Pieces of the structured debug texts of the term stores and expressions.

#include <string>

#include "engine/types/number_text.hpp"

namespace vexa {

// A float in debug form: the shared number form, with ".0" after a whole
// number ("2.0", "-0.0", "1.5", "NaN", "inf").
inline void append_debug_number(std::string& out, double value) {
    const std::size_t start = out.size();
    append_number(out, value);
    if (out.find_first_of(".Nn", start) == std::string::npos) out += ".0";
}

}  // namespace vexa
