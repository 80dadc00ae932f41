// MPS record into a model: typed and bounded variables, the objective with
// its constant and quadratic part, and the constraints in the order of ROWS.

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/translate/mps_translate.hpp"
#include "engine/translate/text.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::mps {

using text::fail_at;

namespace {

// Machine epsilon is the tolerance for the bound checks below; because they test !(… < EPSILON), a
// NaN bound fails as well.
constexpr double EPSILON = std::numeric_limits<double>::epsilon();

// A side that is unbounded passes. A bounded lower side must lie within EPSILON of 0 and a bounded
// upper side within EPSILON of 1. A refusal cites bounds.line, the BOUNDS line last stored for the
// column.
void check_binary(const std::string& name, const MpsBounds& bounds) {
    if (bounds.lower.is_bounded() && !(std::abs(bounds.lower.value()) < EPSILON)) {
        fail_at(bounds.line, "Invalid lower bound for binary variable '" + name + "'. Is " +
                                 number_text(bounds.lower.value()) + ", expected 0");
    }
    if (bounds.upper.is_bounded() && !(std::abs(bounds.upper.value() - 1.0) < EPSILON)) {
        fail_at(bounds.line, "Invalid upper bound for binary variable '" + name + "'. Is " +
                                 number_text(bounds.upper.value()) + ", expected 1");
    }
}

// Each bounded side must lie within EPSILON of its truncation: 2.5 gives |2.5 − 2| = 0.5 and is
// refused, while -3.0 gives 0 and passes.
void check_integer(const std::string& name, const MpsBounds& bounds) {
    for (const Bound& side : {bounds.lower, bounds.upper}) {
        if (!side.is_bounded()) continue;
        const double v = side.value();
        if (!(std::abs(v - std::trunc(v)) < EPSILON))
            fail_at(bounds.line,
                    "Invalid bound for integer variable '" + name + "'. Is " + number_text(v) + ", expected integer");
    }
}

// Only the two sides are carried over; the line number stays with the record.
LazyBounds lazy(const MpsBounds& bounds) { return LazyBounds{bounds.lower, bounds.upper}; }

// The binary set is checked before the integer set. A binary column is inserted without its
// bounds. An integer column with no record is checked against a default MpsBounds.
VarRef insert_column(const ArcEnv& env, const std::string& name, const MpsData& data) {
    const auto at = data.bounds.find(name);
    const MpsBounds* bounds = at == data.bounds.end() ? nullptr : &at->second;
    if (data.binary_columns.count(name) != 0) {
        if (bounds != nullptr) check_binary(name, *bounds);
        return env.insert(name, Vtype::Binary);
    }
    if (data.integer_columns.count(name) != 0) {
        const MpsBounds entry = bounds != nullptr ? *bounds : MpsBounds{};
        check_integer(name, entry);
        // Exact equality here, unlike the EPSILON tests: only bounds of exactly 0 and 1 turn an
        // integer column into a binary one.
        if (entry.lower == Bound::bounded(0.0) && entry.upper == Bound::bounded(1.0))
            return env.insert(name, Vtype::Binary);
        return env.insert(name, Vtype::Integer, lazy(entry));
    }
    if (bounds == nullptr) return env.insert(name, Vtype::Real);
    return env.insert(name, Vtype::Real, lazy(*bounds));
}

// c times a column's variable is the linear term (x, c) whatever x's type, so
// the terms go straight into the linear store (a zero one is skipped there).
void add_linear(Expression& e, const std::vector<VarRef>& columns, const std::vector<MpsEntry>& entries) {
    // `column` indexes the file-ordered columns; .at throws on an index past the end.
    for (const auto& [column, coefficient] : entries) e.linear_mut().add(columns.at(column).id(), coefficient);
}

// Both names are looked up in the environment, so every column must already be inserted. The term
// coefficient·x·y is built through mul_assign and added with add_assign.
void add_quadratic(Expression& e, const std::vector<MpsQuadTerm>& terms) {
    for (const MpsQuadTerm& t : terms) {
        const VarRef x = text::naming_line(t.line, [&] { return e.env().lookup(t.first); });
        const VarRef y = text::naming_line(t.line, [&] { return e.env().lookup(t.second); });
        Expression term(e.env(), t.coefficient);
        mul_assign(term, x);
        mul_assign(term, y);
        add_assign(e, std::move(term));
    }
}

}  // namespace

Model translate_mps_model(MpsData data) {
    const ArcEnv env = ArcEnv::make_default();
    // Variables in ascending byte order of their names, so ids follow it.
    std::vector<std::uint32_t> order(data.columns.size());
    // Example: columns ["y", "x", "b"] sort to order [2, 1, 0], so b is inserted first. columns[]
    // stays indexed by file position.
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](std::uint32_t a, std::uint32_t b) { return data.columns[a] < data.columns[b]; });
    // The placeholders are all overwritten, since order visits every index exactly once.
    std::vector<VarRef> columns(data.columns.size(), VarRef(env, 0));
    for (std::uint32_t column : order) {
        columns[column] = text::naming_line(data.column_lines.at(column),
                                            [&] { return insert_column(env, data.columns[column], data); });
    }

    Expression objective(env, 0.0);
    // The objective row's RHS enters negated: an RHS of 5 gives the constant −5.
    sub_assign(objective, data.objective_rhs);
    add_linear(objective, columns, data.objective_coefficients);
    add_quadratic(objective, data.quad_objective);

    ConstraintCollection constraints;
    constraints.reserve(data.constraint_rows.size());
    for (MpsConstraintRow& row : data.constraint_rows) {
        Expression lhs(env, 0.0);
        add_linear(lhs, columns, row.coefficients);
        // Only rows in constraint_rows are looked up here, so a QCMATRIX block naming any other
        // row adds nothing.
        if (const auto at = data.quad_constraints.find(row.name); at != data.quad_constraints.end())
            add_quadratic(lhs, at->second);
        // The Constraint copies row.name inside the lambda before the next line moves it away;
        // swapping the two steps would leave the constraint an empty name.
        Constraint constraint = text::naming_line(
            row.line, [&] { return Constraint(std::move(lhs), to_comparator(row.type), row.rhs, row.name); });
        constraints.add_constraint(std::move(constraint), std::move(row.name));
    }
    Model model(std::move(data.name), data.sense, env);
    model.set_objective(std::move(objective));
    // The collection built above replaces the model's constraints whole.
    model.constraints_mut() = std::move(constraints);
    return model;
}

}  // namespace vexa::mps

namespace vexa {

// Parsing finishes before building starts, so any undeclared row or column in the parsed data is
// refused before any variable is created.
Model MpsTranslator::translate(std::string_view text, bool named_no_file) {
    return mps::translate_mps_model(mps::parse_mps(text, named_no_file));
}

}  // namespace vexa
