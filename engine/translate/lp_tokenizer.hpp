#pragma once
// The lexical units of an LP expression (objective or constraint left side).

#include <string>
#include <string_view>
#include <vector>

namespace vexa::lp {

struct LpToken {
    enum class Kind : std::uint8_t { Number, Identifier, Plus, Minus, Times, Caret, OpenParen, CloseParen };

    Kind kind;
    double number = 0.0;     // Number only
    std::string identifier;  // Identifier only

    bool operator==(const LpToken&) const = default;
};

// The tokens of one expression text. A bracketed part "[ ... ]" becomes a
// parenthesised group, halved ("0.5 * ( ... )") when "/ 2" follows it.
// Throws Translation "Unexpected character: {}" or "Invalid number: {}".
std::vector<LpToken> tokenize(std::string_view text);

}  // namespace vexa::lp
