#pragma once
// Printed forms of a model.
//
//   fmt Py   the long form: "Model: name", the sense and the objective, then
//            "Subject To", "Bounds" and one section per variable type, each
//            only when it has lines, wrapped at 80 bytes (ModelWriter)
//   dbg Py   "Model(name=.., sense=.., objective=.., constraints=..)"
// A model has no text of its own, so Plain is an internal fault ("not
// implemented"), as are the solution options.

#include <string>
#include <string_view>

#include "engine/core/model.hpp"
#include "engine/io/format_opt.hpp"

namespace vexa {

// A text writer that wraps at 80 bytes. A piece that would pass the limit
// starts a new line at the current indent, after the white space at both
// ends of the text so far is removed.
class ModelWriter {
public:
    static constexpr std::size_t LINE_LIMIT = 80;

    const std::string& text() const noexcept { return text_; }
    std::string take() && { return std::move(text_); }

    void new_line();
    void write_wrapped(std::string_view piece);
    // A blank, or a new line when the column has reached the limit.
    void separator();
    void write_spaced(std::string_view piece);
    void indent() noexcept { indent_ += 2; }
    void dedent() noexcept { indent_ -= indent_ >= 2 ? 2 : indent_; }

    // The terms of `e`: higher-order, quadratic, linear, then the constant,
    // with "*" between factors and signed coefficients ("2 * x * y - x + 4").
    void write_terms(const Expression& e);

private:
    std::string text_;
    std::size_t column_ = 0;
    std::size_t indent_ = 0;
};

// The sign and coefficient written before a term ("", "-", "+ ", "- ",
// "2 * ", "- 2.5 * ", ...).
std::string coefficient_text(double c, bool first);

// The long form.
std::string model_long_text(const Model& model);

void fmt(std::string& out, const Model& model, const FormatOpt& opt);
void dbg(std::string& out, const Model& model, const FormatOpt& opt);

}  // namespace vexa
