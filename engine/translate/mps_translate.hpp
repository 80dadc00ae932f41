#pragma once
// MPS text into a model, and a model into free-format MPS text.
//
// Reading builds the model in a fresh environment of its own, one variable
// per column in ascending byte order of the names. Writing builds the whole
// text before anything is written.

#include <optional>
#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "engine/translate/mps_reader.hpp"

namespace vexa {

class MpsTranslator {
public:
    // parse_mps, then translate_mps_model. `named_no_file` tells that the
    // text was given where a file name could stand and no such file exists.
    static Model translate(std::string_view text, bool named_no_file = false);
    // The MPS text of `model`; with a path, the text is written there instead
    // and nothing is returned.
    static std::optional<std::string> back_translate(const Model& model,
                                                     const std::optional<std::string>& path = std::nullopt);
};

namespace mps {

Model translate_mps_model(MpsData data);
std::string build_mps_text(const Model& model);
// Whole values as "{digits}.0", others in the shortest round-trip form
// without exponent; "NaN", "inf", "-inf".
std::string format_mps_number(double value);

}  // namespace mps
}  // namespace vexa
