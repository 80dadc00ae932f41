// A model as LP text: comments with the name, the sense, the objective, the
// constraints, the bounds of integer and real variables and the type lists.

#include <cmath>
#include <unordered_set>

#include "engine/error/error.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/translate/text.hpp"
#include "engine/translate/text_file.hpp"
#include "engine/translate/var_table.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::lp {

using text::fail;

namespace {

constexpr std::size_t LINE_WIDTH = 88;

// A variable name that the reader would not give back as the same variable:
// "(", ")" and "," split it, "\" starts a comment, ":" names a constraint, a
// line break starts a new line, and a section word alone on a line (a short
// type list) reads as that section's header.
void check_variable(const Variable& variable) {
    const std::string& name = variable.name.str();
    if (variable.vtype == Vtype::InvertedBinary)
        fail("cannot write the inverted binary variable '" + name + "' to an LP file");
    if (name.find_first_of("(),\\:") != std::string::npos || has_line_break(name))
        fail("cannot write the variable name '" + name + "' to an LP file: it would not read back");
    if (is_section_header(name))
        fail("cannot write the variable name '" + name + "' to an LP file: it reads as a section header");
}

// The names of the variables as written, each checked once.
class WrittenNames {
public:
    explicit WrittenNames(const VarTable& vars) : vars_(vars) {}

    const std::string& operator()(VarId id) {
        const Variable& variable = vars_.at(id);
        if (checked_.size() <= id) checked_.resize(static_cast<std::size_t>(id) + 1, false);
        if (!checked_[id]) {
            check_variable(variable);
            checked_[id] = true;
        }
        return variable.name.str();
    }
    const VarTable& vars() const noexcept { return vars_; }

private:
    const VarTable& vars_;
    std::vector<bool> checked_;
};

// "\" starts a comment, ":" ends the name, a comparison sign can make the
// line's operator ambiguous, a line break starts a new line.
void check_constraint_name(const std::string& name) {
    if (name.find_first_of("\\:<>=") != std::string::npos || has_line_break(name))
        fail("cannot write the constraint name '" + name + "' to an LP file: it would not read back");
}

// The objective's bracket is halved when read: past half the largest double,
// a doubled coefficient would be written as inf. Out of line, as it is rare.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_doubled_coefficient(const std::string& term) {
    fail("cannot write the objective term" + term + " to an LP file: its doubled coefficient is not finite");
}

// "+{}" with every "+-" made "-".
std::string signed_part(double bias, std::string_view rest) {
    std::string part = bias < 0 || std::signbit(bias) ? "" : "+";
    append_number(part, bias);
    part += rest;
    return part;
}

// After the parts are joined: a blank after every sign, runs of white space
// made one blank, and "+ -" made "-"; objective lines start with one blank.
std::string normalise(std::string_view line, bool objective) {
    std::string spaced;
    spaced.reserve(line.size() + line.size() / 4 + 1);
    if (objective) spaced += ' ';
    bool blank = objective;  // the last character put out is a blank
    const auto put = [&](char c) {
        const bool is_blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        if (is_blank) {
            if (!blank) spaced += ' ';
        } else {
            spaced += c;
        }
        blank = is_blank;
    };
    for (char c : line) {
        put(c);
        if (c == '+' || c == '-') put(' ');
    }
    if (objective && spaced.size() > 1 && spaced.back() == ' ') spaced.pop_back();
    std::string out;
    out.reserve(spaced.size());
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        if (spaced.compare(i, 3, "+ -") == 0) {
            out += '-';
            i += 2;
        } else {
            out += spaced[i];
        }
    }
    return out;
}

// The text of an expression's terms. In objective mode the quadratic part is
// written as half of a bracket of doubled coefficients, `placeholders` (the
// constraints' variables) that no term names get "+0 {}", and the text is
// wrapped at the line width.
std::string expression_string(const Expression& expression, const std::vector<VarId>* placeholders,
                              WrittenNames& names) {
    const bool objective = placeholders != nullptr;
    std::vector<std::string> linear, quadratic;
    std::string constant;
    std::unordered_set<VarId> written;
    expression.for_each_item([&](std::span<const VarId> ids, double bias) {
        if (!std::isfinite(bias)) fail("cannot write the coefficient " + number_text(bias) + " to an LP file");
        if (ids.size() > 2) fail("cannot create an LP file from a model with higher order terms");
        if (ids.empty()) {
            constant += signed_part(bias, "");
        } else if (ids.size() == 1) {
            written.insert(ids[0]);
            const std::string rest = " " + names(ids[0]);
            linear.push_back(linear.empty() ? number_text(bias) + rest : signed_part(bias, rest));
        } else {
            written.insert(ids[0]);
            written.insert(ids[1]);
            const std::string rest = " " + names(ids[0]) + " * " + names(ids[1]);
            const double coefficient = objective ? bias + bias : bias;
            if (!std::isfinite(coefficient)) refuse_doubled_coefficient(rest);
            quadratic.push_back(quadratic.empty() ? number_text(coefficient) + rest : signed_part(coefficient, rest));
        }
    });
    if (objective) {
        for (VarId id : *placeholders)
            if (written.insert(id).second) linear.push_back("+0 " + names(id));
    }
    std::vector<std::string> parts;
    parts.reserve(linear.size() + quadratic.size() + 4);
    if (!quadratic.empty()) {
        parts.emplace_back("[");
        for (std::string& part : quadratic) parts.push_back(std::move(part));
        parts.emplace_back(objective ? "] / 2" : "]");
        if (!linear.empty()) parts.emplace_back("+");
    }
    for (std::string& part : linear) parts.push_back(std::move(part));
    if (!constant.empty()) parts.push_back(std::move(constant));

    if (!objective) {
        std::string line;
        for (const std::string& part : parts) {
            if (!line.empty()) line += ' ';
            line += part;
        }
        return normalise(line, false);
    }
    std::string text;
    for (const std::string& line : wrap_words(parts, LINE_WIDTH)) {
        if (!text.empty()) text += '\n';
        text += normalise(line, true);
    }
    return text;
}

std::string_view comparator_text(Comparator comparator) {
    switch (comparator) {
    case Comparator::Eq: return "=";
    case Comparator::Le: return "<=";
    case Comparator::Ge: return ">=";
    }
    return "=";
}

const std::string SPIN_REFUSED = "LP files cannot contain variables of type SPIN";

void append_bounds(std::string& out, WrittenNames& names) {
    const VarTable& vars = names.vars();
    for (VarId id : vars.order()) {
        const Variable& variable = vars.at(id);
        if (variable.vtype == Vtype::Spin) fail(SPIN_REFUSED);
        if (variable.vtype != Vtype::Integer && variable.vtype != Vtype::Real) continue;
        const std::string& name = names(id);
        const Bound& lower = variable.bounds.lower;
        const Bound& upper = variable.bounds.upper;
        out += ' ';
        if (!lower.is_bounded()) {
            // "v <= 4" alone would read back with the lower bound 0.
            out += name + " free\n";
            if (upper.is_bounded()) out += ' ' + name + " <= " + number_text(upper.value()) + '\n';
        } else if (!upper.is_bounded()) {
            out += name + " >= " + number_text(lower.value()) + '\n';
        } else {
            out += number_text(lower.value()) + " <= " + name + " <= " + number_text(upper.value()) + '\n';
        }
    }
}

void append_type_lists(std::string& out, const Model& model, WrittenNames& names) {
    const VarTable& vars = names.vars();
    std::vector<std::string> binaries, generals;
    std::unordered_set<VarId> listed;
    for (const VarRef& var : model.vars()) {
        const Variable& variable = vars.at(var.id());
        if (variable.vtype == Vtype::Spin) fail(SPIN_REFUSED);
        if (variable.vtype == Vtype::Binary) binaries.push_back(names(var.id()));
        if (variable.vtype == Vtype::Integer) generals.push_back(names(var.id()));
        listed.insert(var.id());
    }
    // An integer variable that the model does not use still has its Bounds
    // line; without a Generals entry it would read back as a real one.
    for (VarId id : vars.order()) {
        const Variable& variable = vars.at(id);
        if (variable.vtype == Vtype::Integer && !listed.count(id)) generals.push_back(names(id));
    }
    const auto append_list = [&](const std::vector<std::string>& list) {
        std::vector<std::string> lines;
        for (std::string& line : wrap_words(list, LINE_WIDTH)) {
            // Two names can make a header of two words ("such that"): that
            // line is written one name a line.
            if (!is_section_header(line)) {
                lines.push_back(std::move(line));
                continue;
            }
            for (std::string_view word : text::split_white_space(line)) lines.emplace_back(word);
        }
        out += ' ';
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (k > 0) out += '\n';
            out += lines[k];
        }
    };
    if (!binaries.empty()) {
        out += "Binaries\n";
        append_list(binaries);
        out += '\n';
    }
    if (!generals.empty()) {
        out += "Generals\n";
        append_list(generals);
    }
    out += '\n';
}

}  // namespace

std::vector<std::string> wrap_words(const std::vector<std::string>& words, std::size_t width) {
    std::vector<std::string> lines;
    std::string current;
    for (const std::string& word : words) {
        if (current.size() + word.size() > width) {
            if (!current.empty()) lines.push_back(std::move(current));
            current = word;
        } else {
            if (!current.empty()) current += ' ';
            current += word;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

namespace {

std::string model_text(const Model& model) {
    if (has_line_break(model.name()))
        fail("cannot write the model name '" + model.name() + "' to an LP file: it holds a line break");
    const VarTable vars(model.environment());
    WrittenNames names(vars);
    std::vector<VarId> constraint_vars;
    for (const VarRef& var : model.constraints().vars()) constraint_vars.push_back(var.id());

    std::string out = "\\ Model " + model.name() + "\n\\ Problem name: " + model.name() + "\n\n";
    out += to_string(model.sense());
    out += '\n';
    out += expression_string(model.objective(), &constraint_vars, names);
    out += "\nSubject To\n";
    for (const auto& [key, constraint] : model.constraints()) {
        check_constraint_name(key);
        out += ' ' + key + ": " + expression_string(constraint.lhs(), nullptr, names) + ' ';
        out += comparator_text(constraint.comparator());
        out += ' ' + number_text(constraint.rhs()) + '\n';
    }
    if (model.constraints().empty()) out += '\n';
    out += "Bounds\n";
    const std::size_t bounds_start = out.size();
    append_bounds(out, names);
    if (out.size() == bounds_start) out += '\n';
    append_type_lists(out, model, names);
    out += "End";
    return out;
}

}  // namespace
}  // namespace vexa::lp

namespace vexa {

std::string LpTranslator::build_string(const Model& model) { return lp::model_text(model); }

std::optional<std::string> LpTranslator::back_translate(const Model& model, const std::optional<std::string>& path) {
    std::string text = lp::model_text(model);
    if (!path) return text;
    write_text_file(text, *path);
    return std::nullopt;
}

}  // namespace vexa
