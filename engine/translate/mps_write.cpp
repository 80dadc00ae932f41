// A model as free-format MPS text.

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/translate/mps_translate.hpp"
#include "engine/translate/text.hpp"
#include "engine/translate/text_file.hpp"
#include "engine/translate/var_table.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::mps {

using text::fail;

namespace {

void check_line_break(std::string_view what, const std::string& name) {
    if (has_line_break(name))
        fail("cannot write the " + std::string(what) + " name '" + name + "' to an MPS file: it holds a line break");
}

bool has_white_space(std::string_view name) {
    text::require_utf8(name);
    for (std::size_t i = 0; i < name.size();) {
        const utf8::Decoded c = text::code_point_at(name, i);
        if (utf8::is_white_space(c.value)) return true;
        i += c.length;
    }
    return false;
}

// The NAME line carries one field: a name that holds white space would read
// back cut at its first blank. An empty name leaves the line without one,
// which reads back as "unnamed".
void check_model_name(const std::string& name) {
    check_line_break("model", name);
    if (has_white_space(name)) fail("cannot write the model name '" + name + "' to an MPS file: it holds white space");
}

struct QuadEntry {
    VarId first;
    VarId second;
    double coefficient;
};

// What the walk over the objective and the constraints collects.
class Collected {
public:
    explicit Collected(const VarTable& vars) : vars_(vars) {}

    // The linear entries of one variable: (row, coefficient), objective first.
    std::vector<std::vector<std::pair<std::uint32_t, double>>> columns;
    std::vector<QuadEntry> objective_quadratic;
    std::map<std::string, std::vector<QuadEntry>> constraint_quadratic;  // by row name, byte order

    void add(const Expression& e, std::uint32_t row, const std::string* row_name, std::string_view refusal) {
        // A row's list is made at its first quadratic term: rows without one
        // get no QCMATRIX section.
        std::vector<QuadEntry>* quadratic = row_name == nullptr ? &objective_quadratic : nullptr;
        e.for_each_item([&](std::span<const VarId> ids, double bias) {
            if (ids.size() > 2) fail(std::string(refusal));
            if (ids.size() == 1) {
                column(ids[0]).emplace_back(row, bias);
            } else if (ids.size() == 2) {
                if (quadratic == nullptr) quadratic = &constraint_quadratic[*row_name];
                quadratic->push_back(QuadEntry{ids[0], ids[1], bias});
            }
        });
    }

    std::vector<std::pair<std::uint32_t, double>>& column(VarId id) {
        vars_.at(id);
        if (columns.size() <= id) columns.resize(static_cast<std::size_t>(id) + 1);
        return columns[id];
    }

private:
    const VarTable& vars_;
};

constexpr std::string_view OBJECTIVE_ROW = "OBJ";
constexpr std::string_view INTORG = "    MARK0000  'MARKER'                 'INTORG'\n";
constexpr std::string_view INTEND = "    MARK0000  'MARKER'                 'INTEND'\n";

void append_line(std::string& out, std::string_view a, std::string_view b, double value) {
    out += "    ";
    out += a;
    out += "  ";
    out += b;
    out += "  ";
    out += format_mps_number(value);
    out += '\n';
}

void append_bound(std::string& out, std::string_view code, const std::string& name) {
    out += ' ';
    out += code;
    out += " BND1      ";
    out += name;
    out += '\n';
}

void append_bound(std::string& out, std::string_view code, const std::string& name, double value) {
    out += ' ';
    out += code;
    out += " BND1      ";
    out += name;
    out += "  ";
    out += format_mps_number(value);
    out += '\n';
}

void append_bounds(std::string& out, const Variable& v) {
    const std::string& name = v.name.str();
    const Bound& lo = v.bounds.lower;
    const Bound& up = v.bounds.upper;
    if (v.vtype == Vtype::Binary) {
        append_bound(out, "BV", name);
        return;
    }
    const bool integer = v.vtype == Vtype::Integer;
    if (!lo.is_bounded() && !up.is_bounded()) {
        append_bound(out, "FR", name);
    } else if (!lo.is_bounded()) {
        append_bound(out, "MI", name);
        append_bound(out, integer ? "UI" : "UP", name, up.value());
    } else if (integer) {
        if (!up.is_bounded()) {
            append_bound(out, "LI", name, lo.value());
        } else if (std::abs(lo.value() - up.value()) < std::numeric_limits<double>::epsilon()) {
            append_bound(out, "FX", name, lo.value());
        } else {
            append_bound(out, "LI", name, lo.value());
            append_bound(out, "UI", name, up.value());
        }
    } else {
        if (lo.value() != 0.0) append_bound(out, "LO", name, lo.value());
        if (up.is_bounded()) append_bound(out, "UP", name, up.value());
    }
}

}  // namespace

std::string format_mps_number(double value) {
    std::string out = number_text(value);
    if (std::isfinite(value) && value == std::trunc(value)) out += ".0";
    return out;
}

namespace {

// Row names: "OBJ", then each constraint's key ("C{position}" when empty).
std::vector<std::string> row_names(const Model& model) {
    std::vector<std::string> rows{std::string(OBJECTIVE_ROW)};
    const auto& entries = model.constraints().entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::string& key = entries[k].key;
        check_line_break("constraint", key);
        // Fields are separated by white space: "a b" would name the row a.
        if (has_white_space(key))
            fail("cannot write the constraint name '" + key + "' to an MPS file: it holds white space");
        // The reader takes the first N row as the objective: a second row of
        // that name would be the same row.
        if (key == OBJECTIVE_ROW)
            fail("cannot write the constraint name '" + key + "' to an MPS file: it is the objective row's name");
        if (key.empty()) {
            std::string generated = "C";
            append_decimal(generated, k);
            rows.push_back(std::move(generated));
        } else {
            rows.push_back(key);
        }
    }
    return rows;
}

void check_columns(const VarTable& vars) {
    for (VarId id : vars.order()) {
        const Variable& v = vars.at(id);
        if (v.vtype == Vtype::InvertedBinary || v.vtype == Vtype::Spin)
            fail("MPS files cannot contain variables of type " + std::string(to_string(v.vtype)));
        check_line_break("variable", v.name.str());
        // A column line starting with one of these words (at most 8
        // characters) reads as that header.
        const std::string upper = text::upper_key(v.name.str(), 8);
        if (upper == "NAME" || upper == "OBJSENSE" || upper == "QCMATRIX")
            fail("cannot write the variable name '" + v.name.str() + "' to an MPS file: it reads as a section header");
    }
}

void append_rows(std::string& out, const Model& model, const std::vector<std::string>& rows) {
    out += "ROWS\n N  ";
    out += OBJECTIVE_ROW;
    out += '\n';
    const auto& entries = model.constraints().entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const Comparator c = entries[k].constraint.comparator();
        out += c == Comparator::Eq ? " E  " : c == Comparator::Le ? " L  " : " G  ";
        out += rows[k + 1];
        out += '\n';
    }
}

// The linear entries by column and the quadratic ones by row; every variable
// that a later section names gets a column, so that the text reads back: one
// with no linear entry gets a zero objective entry.
Collected collect(const Model& model, const VarTable& vars, const std::vector<std::string>& rows,
                  const std::vector<VarRef>& used) {
    Collected collected(vars);
    collected.add(model.objective(), 0, nullptr, "MPS files cannot contain higher-order objective terms");
    const auto& entries = model.constraints().entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        collected.add(entries[k].constraint.lhs(), static_cast<std::uint32_t>(k + 1), &rows[k + 1],
                      "MPS files cannot contain higher-order constraint terms");
    }
    for (const VarRef& var : used) {
        auto& column = collected.column(var.id());
        if (column.empty()) column.emplace_back(0, 0.0);
    }
    return collected;
}

// Columns in byte order of their names, integer ones between markers.
void append_columns(std::string& out, const Collected& collected, const VarTable& vars,
                    const std::vector<std::string>& rows) {
    out += "COLUMNS\n";
    std::vector<VarId> ids;
    for (VarId id = 0; id < collected.columns.size(); ++id)
        if (!collected.columns[id].empty()) ids.push_back(id);
    std::sort(ids.begin(), ids.end(), [&](VarId a, VarId b) { return vars.at(a).name.str() < vars.at(b).name.str(); });
    bool integer_block = false;
    for (VarId id : ids) {
        const Variable& v = vars.at(id);
        const bool integer = v.vtype == Vtype::Integer;
        if (integer != integer_block) out += integer ? INTORG : INTEND;
        integer_block = integer;
        for (const auto& [row, coefficient] : collected.columns[id])
            append_line(out, v.name.str(), rows[row], coefficient);
    }
    if (integer_block) out += INTEND;
}

void append_rhs(std::string& out, const Model& model, const std::vector<std::string>& rows) {
    out += "RHS\n";
    const auto& entries = model.constraints().entries();
    for (std::size_t k = 0; k < entries.size(); ++k) {
        // A left side may keep a constant (after a substitution): it moves right.
        const Constraint& c = entries[k].constraint;
        out += "    RHS1      " + rows[k + 1] + "  " + format_mps_number(c.rhs() - c.lhs().offset()) + '\n';
    }
    const double constant = model.objective().offset();
    if (constant != 0.0 || std::isnan(constant)) {
        out += "    RHS1      ";
        out += OBJECTIVE_ROW;
        out += "  " + format_mps_number(-constant) + '\n';
    }
}

// The reader halves a square's QUADOBJ coefficient and adds up the two
// QCMATRIX halves of a cross term. Doubling is exact unless it overflows, and
// halving unless it drops the last bit of a subnormal: such a coefficient
// would read back as another. Out of line, as they are rare.
[[noreturn, gnu::cold, gnu::noinline]] void refuse_doubled_coefficient(const std::string& name) {
    fail("cannot write the objective term " + name + " * " + name +
         " to an MPS file: its doubled coefficient is not finite");
}

[[noreturn, gnu::cold, gnu::noinline]] void refuse_halved_coefficient(const std::string& row, const std::string& first,
                                                                      const std::string& second) {
    fail("cannot write the term " + first + " * " + second + " of the constraint '" + row +
         "' to an MPS file: its halved coefficient is not exact");
}

void append_quadratic(std::string& out, const Collected& collected, const VarTable& vars) {
    if (!collected.objective_quadratic.empty()) {
        out += "QUADOBJ\n";
        for (const QuadEntry& q : collected.objective_quadratic) {
            const std::string& first = vars.at(q.first).name.str();
            double c = q.coefficient;
            if (q.first == q.second) {
                c += c;
                if (std::isinf(c) && !std::isinf(q.coefficient)) refuse_doubled_coefficient(first);
            }
            append_line(out, first, vars.at(q.second).name.str(), c);
        }
    }
    for (const auto& [row, terms] : collected.constraint_quadratic) {
        out += "QCMATRIX   " + row + '\n';
        for (const QuadEntry& q : terms) {
            const std::string& first = vars.at(q.first).name.str();
            const std::string& second = vars.at(q.second).name.str();
            if (q.first == q.second) {
                append_line(out, first, second, q.coefficient);
            } else {
                // NaN is not refused: its halves read back as NaN.
                const double half = q.coefficient / 2;
                if (half + half != q.coefficient && !std::isnan(q.coefficient))
                    refuse_halved_coefficient(row, first, second);
                append_line(out, first, second, half);
                append_line(out, second, first, half);
            }
        }
    }
}

}  // namespace

std::string build_mps_text(const Model& model) {
    check_model_name(model.name());
    const VarTable vars(model.environment());
    const std::vector<std::string> rows = row_names(model);

    std::string out = "NAME          " + model.name() + "\nOBJSENSE\n";
    out += model.sense() == Sense::Max ? " MAX\n" : " MIN\n";
    append_rows(out, model, rows);
    check_columns(vars);
    const std::vector<VarRef> used = model.vars();
    const Collected collected = collect(model, vars, rows, used);
    append_columns(out, collected, vars, rows);
    append_rhs(out, model, rows);
    out += "BOUNDS\n";
    for (const VarRef& var : used) append_bounds(out, vars.at(var.id()));
    append_quadratic(out, collected, vars);
    out += "ENDATA";
    return out;
}

}  // namespace vexa::mps

namespace vexa {

std::optional<std::string> MpsTranslator::back_translate(const Model& model, const std::optional<std::string>& path) {
    std::string text = mps::build_mps_text(model);
    if (!path) return text;
    write_text_file(text, *path);
    return std::nullopt;
}

}  // namespace vexa
