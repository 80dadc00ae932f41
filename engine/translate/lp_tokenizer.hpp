#pragma once
// The lexical units of an LP expression (objective or constraint left side).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexa::lp {

struct LpToken {
    enum class Kind : std::uint8_t { Number, Identifier, Plus, Minus, Times, Caret, OpenParen, CloseParen };

    static constexpr std::uint32_t NO_VARIABLE = UINT32_MAX;

    Kind kind;
    double number = 0.0;     // Number only
    std::string identifier;  // Identifier only
    // Identifier only: its number in ParsedLp::variables, set by the reader.
    std::uint32_t variable = NO_VARIABLE;

    bool operator==(const LpToken&) const = default;
};

// The tokens of one expression text. A bracketed part "[ ... ]" becomes a
// parenthesised group, halved ("0.5 * ( ... )") when "/ 2" follows it.
// Throws Translation "Unexpected character: {}" or "Invalid number: {}".
std::vector<LpToken> tokenize(std::string_view text);

}  // namespace vexa::lp
