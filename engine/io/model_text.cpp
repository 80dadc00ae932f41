/*
 * Builds the printed forms of a model. model_long_text drives a ModelWriter through the name, the
 * sense and the objective, then the constraints under "Subject To", a "Bounds" section, and one
 * section for each variable type. dbg builds the one-line Model(...) form from the expression and
 * constraint formatters. ModelWriter holds three pieces of shared state: the text, the current
 * column and the indent. Each write updates the column, so wrapping stays correct, and an indent
 * change only shows at the next new_line. fmt and dbg both pass the options through check_options
 * before they write anything.
 */
#include "engine/io/model_text.hpp"

#include "engine/error/utf8.hpp"
#include "engine/io/constraint_text.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The number text without its sign.
std::string magnitude_text(double value) {
    std::string text = number_text(value);
    // Only a leading minus is dropped, so -2.5 gives "2.5". Callers write their own "- " so that a
    // negative term reads as a subtraction.
    if (!text.empty() && text.front() == '-') text.erase(0, 1);
    return text;
}

const std::string& name_of(const Environment& env, VarId id) {
    // The id is looked up in an environment the caller already holds for reading. An id with no
    // variable raises a fault that names its number, instead of printing a placeholder.
    const Variable* var = env.try_get(id);
    if (var == nullptr) raise_fault("cannot print a model: variable " + std::to_string(id) + " does not exist");
    return var->name.str();
}

void check_options(const FormatOpt& opt) {
    // fmt and dbg call this first, so an option that is not supported fails before any text
    // reaches out.
    if (opt.is_py_sol()) raise_fault("cannot format Model for PySol opts");
    if (opt.is_plain()) raise_fault("not implemented");
}

}  // namespace

void ModelWriter::new_line() {
    // The next line starts already padded to the current indent, so column_ includes the indent.
    // An indent or dedent made after this call only shows on the line after.
    text_ += '\n';
    text_.append(indent_, ' ');
    column_ = indent_;
}

void ModelWriter::write_wrapped(std::string_view piece) {
    // A piece is never split. If it would pass LINE_LIMIT it moves whole to a fresh line, and a
    // piece longer than the limit still goes in as one, leaving column_ above the limit. Example:
    // at column 75, a 10-byte piece gives 85 > 80, so it starts at the indent on a new line.
    if (column_ + piece.size() > LINE_LIMIT) {
        // Trimmed in place: the text so far is long, the white space at its
        // ends short, so a wrap costs no copy of the whole text.
        const std::string_view kept = utf8::trim_white_space(text_);
        // This is the offset of the trimmed view inside text_. The tail is erased before the head,
        // because erasing the head first would shift the bytes the offset points at.
        const auto start = static_cast<std::size_t>(kept.data() - text_.data());
        text_.erase(start + kept.size());
        text_.erase(0, start);
        new_line();
    }
    text_ += piece;
    column_ += piece.size();
}

void ModelWriter::separator() {
    // Once the column has reached the limit, a blank would only trail at the line end, so a line
    // break takes its place.
    if (column_ >= LINE_LIMIT) {
        new_line();
        return;
    }
    text_ += ' ';
    ++column_;
}

void ModelWriter::write_spaced(std::string_view piece) {
    // Used for comparators and "<=", which then get a blank or a line break on both sides.
    separator();
    write_wrapped(piece);
    separator();
}

std::string coefficient_text(double c, bool first) {
    // A coefficient of exactly 1 or -1 is left out and only the sign is written. A first term
    // keeps number_text's own minus; later terms get "- " with the magnitude. Examples: -2.5 not
    // first gives "- 2.5 * ", 3 first gives "3 * ", -1 first gives "-", so the term prints as
    // "-x".
    if (c == 1.0) return first ? "" : "+ ";
    if (c == -1.0) return first ? "-" : "- ";
    std::string text;
    if (first)
        text = number_text(c);
    else if (c < 0.0)
        text = "- " + magnitude_text(c);
    else
        text = "+ " + number_text(c);
    text += " * ";
    return text;
}

void ModelWriter::write_terms(const Expression& e) {
    // The environment is read once for every name in the expression.
    const auto env = e.env().read();
    bool first = true;
    std::string piece;
    auto term = [&](std::span<const VarId> ids, double bias) {
        // A zero-bias term is skipped and leaves first set, so the first term actually written
        // still gets no "+ ". A separator goes before every written term except that one.
        if (bias == 0.0) return;
        if (!first) separator();
        piece = coefficient_text(bias, first);
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k != 0) piece += " * ";
            piece += name_of(*env, ids[k]);
        }
        write_wrapped(piece);
        first = false;
    };
    // Terms are written in this order: higher-order, then quadratic, then linear. Each quadratic
    // pair prints as row * col.
    if (e.higher_order()) e.higher_order()->for_each(term);
    if (e.quadratic()) {
        for (const PairTerm& t : *e.quadratic()) {
            const VarId pair[2] = {t.row(), t.col()};
            term(std::span<const VarId>(pair, 2), t.bias);
        }
    }
    for (const OneVarTerm& t : e.linear()) term(std::span<const VarId>(&t.idx, 1), t.bias);

    const double offset = e.offset();
    // A constant with no term before it prints with its plain sign. After terms it is written as
    // "+ c" or "- |c|". An expression with no nonzero term and a zero offset writes nothing.
    if (offset != 0.0) {
        if (first) {
            write_wrapped(number_text(offset));
        } else {
            separator();
            write_wrapped(offset < 0.0 ? "- " + magnitude_text(offset) : "+ " + number_text(offset));
        }
    }
}

std::string model_long_text(const Model& model) {
    ModelWriter w;
    // A section is written only when it has content. Its heading goes on a new line; then indent
    // and new_line start the body two columns deeper, and dedent follows before the next heading.
    w.write_wrapped("Model: " + model.name());
    w.new_line();
    w.write_wrapped(to_string(model.sense()));
    w.indent();
    w.new_line();
    w.write_terms(model.objective());
    w.dedent();

    const ConstraintCollection& constraints = model.constraints();
    if (!constraints.empty()) {
        w.new_line();
        w.write_wrapped("Subject To");
        w.indent();
        w.new_line();
        bool first = true;
        for (const auto& entry : constraints) {
            if (!first) w.new_line();
            first = false;
            // The key and ": " go in as one piece. The following indent makes any wrapped part of
            // a long constraint continue two columns deeper.
            w.write_wrapped(entry.key + ": ");
            w.indent();
            w.write_terms(entry.constraint.lhs());
            w.write_spaced(to_string(entry.constraint.comparator()));
            w.write_wrapped(number_text(entry.constraint.rhs()));
            w.dedent();
        }
        w.dedent();
    }

    // The environment's own variables, in its order; names and bounds are
    // copied out so no lock is held while writing.
    struct Line {
        std::string name;
        Vtype vtype;
        Bounds bounds;
    };
    std::vector<Line> variables;
    {
        const auto env = model.environment().read();
        variables.reserve(env->size());
        for (const auto& entry : env->entries())
            variables.push_back(Line{entry.variable.name.str(), entry.variable.vtype, entry.variable.bounds});
    }

    bool bounds_open = false;
    for (const Line& var : variables) {
        // Only integer and real variables get a bound line. Variables of other types appear only
        // in their type section.
        if (var.vtype != Vtype::Integer && var.vtype != Vtype::Real) continue;
        if (!bounds_open) {
            w.new_line();
            w.write_wrapped("Bounds");
            w.indent();
            w.new_line();
            bounds_open = true;
        } else {
            w.new_line();
        }
        const Bound& lower = var.bounds.lower;
        const Bound& upper = var.bounds.upper;
        // Examples: lower 0 and no upper gives "0 <= x"; no bound on either side gives "x
        // unbounded".
        if (!lower.is_bounded() && !upper.is_bounded()) {
            w.write_wrapped(var.name);
            w.separator();
            w.write_wrapped("unbounded");
            continue;
        }
        if (lower.is_bounded()) {
            w.write_wrapped(number_text(lower.value()));
            w.write_spaced("<=");
        }
        w.write_wrapped(var.name);
        if (upper.is_bounded()) {
            w.write_spaced("<=");
            w.write_wrapped(number_text(upper.value()));
        }
    }
    if (bounds_open) w.dedent();

    // One section per type, in ALL_VTYPES order. Names inside a section follow the environment
    // order and are separated by blanks, which become line breaks at the limit.
    for (Vtype vtype : ALL_VTYPES) {
        bool open = false;
        for (const Line& var : variables) {
            if (var.vtype != vtype) continue;
            if (!open) {
                w.new_line();
                w.write_wrapped(to_string(vtype));
                w.indent();
                w.new_line();
                w.write_wrapped(var.name);
                open = true;
            } else {
                w.separator();
                w.write_wrapped(var.name);
            }
        }
        if (open) w.dedent();
    }
    return std::move(w).take();
}

void fmt(std::string& out, const Model& model, const FormatOpt& opt) {
    check_options(opt);
    // The long form is appended after whatever out already holds.
    out += model_long_text(model);
}

void dbg(std::string& out, const Model& model, const FormatOpt& opt) {
    check_options(opt);
    std::string text = "Model(name=";
    text += model.name();
    text += ", sense=";
    text += to_string(model.sense());
    text += ", objective=";
    text += format_expression(model.objective());
    text += ", constraints=";
    // The constraints use the fmt overload for a constraint collection, with the same options. The
    // whole text is appended to out only at the end.
    fmt(text, model.constraints(), opt);
    text += ')';
    out += text;
}

}  // namespace vexa
