#pragma once
// LP text into a model, and a model into LP text.
//
// Reading builds the model in a fresh environment of its own: the variables
// in ascending byte order of their names, then the objective and the named
// constraints. Writing builds the whole text before anything is written.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/translate/lp_reader.hpp"

namespace vexa {

class LpTranslator {
public:
    // parse_lp, then build_model. `named_no_file` tells that the text was
    // given where a file name could stand and no such file exists.
    static Model translate(std::string_view text, bool named_no_file = false);
    // The LP text of `model`; with a path, the text is written there instead
    // and nothing is returned.
    static std::optional<std::string> back_translate(const Model& model,
                                                     const std::optional<std::string>& path = std::nullopt);
    static std::string build_string(const Model& model);
};

namespace lp {

// The objective and the left sides are sums and products of their tokens. A
// term may hold at most MAX_TERM_FACTORS factors, a product of two sums at
// most MAX_PRODUCT_TERMS terms, and all products of groups together a number
// of terms in proportion to the tokens of each expression and to the length
// of the whole text, so that hostile text cannot make the work grow faster
// than the text. Refusals name the line of the token they stop at.
Model build_model(ParsedLp parsed);

inline constexpr std::size_t MAX_TERM_FACTORS = 256;
inline constexpr std::size_t MAX_PRODUCT_TERMS = std::size_t{1} << 16;

// Greedy filling of lines of `width` bytes (the separating blank is not
// counted, and a longer word stands alone).
std::vector<std::string> wrap_words(const std::vector<std::string>& words, std::size_t width);

}  // namespace lp
}  // namespace vexa
