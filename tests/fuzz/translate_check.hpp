#pragma once
// The property both translation drivers (and their bounded tests) check on
// any text: reading fails only with an engine error, and a model that was
// read and can be written reads back from its own text into a model that
// holds no variable, term or constraint the first one lacks, and whose text
// reads back into the same text again (the first text may list variables
// that only zero coefficients name, which do not come back). The second
// lacks nothing of a first that uses every variable it holds: a term lost on
// the way is a finding. Texts with NaN skip the comparisons (NaN equals nothing);
// an MPS constraint named OBJ is written as it is and clashes with the
// objective row, so such models are not written. A refusal that names a line
// names one the text has.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/error/error.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/translate/mps_translate.hpp"

namespace vexa::fuzz {

// A refusal that names a line ("line N: " before its message) names one of
// the text's: from 1 to the number of its lines, counted generously (every
// "\n" and every "\r" may end one).
inline std::optional<std::string> named_line_outside(const VexaModelError& error, std::string_view text) {
    const std::string& message = error.message();
    if (message.rfind("line ", 0) != 0) return std::nullopt;
    const std::size_t lines = 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') +
                                                           std::count(text.begin(), text.end(), '\r'));
    std::size_t line = 0;
    for (std::size_t k = 5; k < message.size() && message[k] >= '0' && message[k] <= '9' && line <= lines; ++k)
        line = line * 10 + static_cast<std::size_t>(message[k] - '0');
    if (line >= 1 && line <= lines) return std::nullopt;
    return "a refusal names a line outside the text of " + std::to_string(lines) + " lines: " + message;
}

// What went wrong, or nothing: a model read from `text` that cannot be
// written is not a finding, while one that was written and cannot be again
// is. Internal faults and other exceptions escape.
template <class Translator, class Write>
std::optional<std::string> check_round_trip(std::string_view text, Write&& write) {
    std::optional<Model> model;
    try {
        model.emplace(Translator::translate(text));
    } catch (const VexaModelError& error) {
        return named_line_outside(error, text);
    }
    if (std::is_same_v<Translator, MpsTranslator> && model->constraints().contains("OBJ")) return std::nullopt;
    std::string written;
    try {
        written = write(*model);
    } catch (const VexaModelError&) {
        return std::nullopt;
    }
    std::optional<Model> back;
    try {
        back.emplace(Translator::translate(written));
    } catch (const VexaModelError& error) {
        return "written text does not read back (" + error.display() + "):\n" + written;
    }
    std::string again, third;
    try {
        again = write(*back);
        third = write(Translator::translate(again));
    } catch (const VexaModelError& error) {
        return "text read back does not write and read again (" + error.display() + "):\n" + written;
    }
    if (third != again) return "third writing differs:\n" + again + "\n---\n" + third;
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower.find("nan") == std::string::npos && !back->equal_contents(*model))
        return "model read back differs:\n" + written;
    if (lower.find("nan") == std::string::npos && model->vars().size() == model->environment().len() &&
        !model->equal_contents(*back))
        return "model read back lacks part of the model written:\n" + written;
    return std::nullopt;
}

inline std::optional<std::string> check_lp(std::string_view text) {
    return check_round_trip<LpTranslator>(text, [](const Model& m) { return LpTranslator::build_string(m); });
}

inline std::optional<std::string> check_mps(std::string_view text) {
    return check_round_trip<MpsTranslator>(text, [](const Model& m) { return mps::build_mps_text(m); });
}

}  // namespace vexa::fuzz
