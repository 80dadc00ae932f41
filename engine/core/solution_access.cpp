// Reading a solution: values, assignments, row views, one-row copies, the best
// rows, names and the number of reads; and equality of solutions.

#include <cmath>
#include <limits>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {
namespace {

// Builds error text such as "7, is 3" from an index, a separator and a limit, for the
// IndexOutOfBounds messages of try_assignment and try_assignment_idx.
std::string index_text(std::size_t index, std::string_view middle, std::size_t limit) {
    std::string text;
    append_decimal(text, index);
    text += middle;
    append_decimal(text, limit);
    return text;
}

// One flag of every entry at `row` (each list must reach it: fault).
std::optional<NamedMap<bool>> flags_at(const NamedMap<Flags>& map, std::size_t row) {
    // An empty map gives none rather than an empty map, which is how a ResultView reports that the
    // solution holds no flags of that sort.
    if (map.empty()) return std::nullopt;
    NamedMap<bool> out;
    out.reserve(map.size());
    for (const auto& [name, flags] : map) {
        // A flag list that does not reach the row is a fault rather than a false flag, so an
        // uneven solution is never misread.
        check(row < flags.size(), "a flag list is shorter than the solution");
        out.insert(name, flags[row]);
    }
    return out;
}

// Every entry of `a` has an equal namesake in `b` (one-sided).
bool flags_found_in(const NamedMap<Flags>& a, const NamedMap<Flags>& b) {
    for (const auto& [name, flags] : a) {
        // Only the names of a are looked up; entries found only in b are never examined.
        const Flags* other = b.find(name);
        if (other == nullptr || *other != flags) return false;
    }
    return true;
}

}  // namespace

// ---- SampleView / ResultView ----

double SampleView::operator[](std::string_view name) const { return solution_->at(row_, name); }

double SampleView::try_index(std::string_view name) const {
    const Column* column = solution_->samples.find(name);
    // Unlike operator[], an unknown name raises the engine error rather than a fault.
    if (column == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
    return column->at(row_);
}

Assignment SampleView::get(std::string_view name) const { return solution_->assignment(row_, name); }

Assignment SampleView::try_get(const Key& key) const {
    // An index key goes through try_assignment_idx, whose errors report the row and the column
    // bounds; name and variable keys go by name.
    if (const auto* index = std::get_if<std::size_t>(&key)) return solution_->try_assignment_idx(row_, *index);
    if (const auto* name = std::get_if<std::string>(&key)) return solution_->try_assignment(row_, *name);
    // name() runs as an argument before try_assignment starts, so a removed variable's own error
    // comes before any row check.
    return solution_->try_assignment(row_, std::get<VarRef>(key).name());
}

std::vector<Assignment> SampleView::to_vec() const {
    std::vector<Assignment> out;
    out.reserve(solution_->samples.size());
    // One entry per column, in column order; the row itself is not checked here.
    for (const auto& entry : solution_->samples) out.push_back(entry.value.as_assignment(row_));
    return out;
}

void SampleView::append_text(std::string& out) const {
    out += '[';
    bool first = true;
    for (const auto& entry : solution_->samples) {
        if (!first) out += ", ";
        first = false;
        // Each value prints through its Assignment, so the column's kind decides its look, as in
        // "[1, -1, 2.0]".
        entry.value.as_assignment(row_).append_text(out);
    }
    out += ']';
}

std::string SampleView::text() const {
    std::string out;
    append_text(out);
    return out;
}

double ResultView::operator[](std::string_view name) const { return solution_->at(row_, name); }

std::optional<NamedMap<bool>> ResultView::constraints() const { return flags_at(solution_->constraints, row_); }

std::optional<NamedMap<bool>> ResultView::variable_bounds() const { return flags_at(solution_->variable_bounds, row_); }

// ---- Solution ----

const Column& Solution::column(std::string_view name) const {
    const Column* found = samples.find(name);
    check(found != nullptr, "no column of that name in the solution");
    return *found;
}

double Solution::at(std::size_t row, std::size_t index) const {
    // Only the column index is checked here; the row is left to the column.
    check(index < samples.size(), "column index out of range");
    return samples.at(index).value.at(row);
}

double Solution::at(std::size_t row, std::string_view name) const { return column(name).at(row); }

std::optional<double> Solution::value(std::size_t row, std::string_view name) const {
    // A row out of range gives none, but an unknown name still reaches column() and faults.
    if (samples.empty() || row >= num_rows()) return std::nullopt;
    return at(row, name);
}

Assignment Solution::assignment(std::size_t row, std::string_view name) const {
    return column(name).as_assignment(row);
}

Assignment Solution::try_assignment(std::size_t row, std::string_view name) const {
    const std::size_t rows = num_rows();
    // The row is checked before the name: row 7 of 3 rows gives "7, is 3" even when the name is
    // unknown too. Without columns, rows is 0, so every row fails.
    if (samples.empty() || row >= rows)
        throw VexaModelError(ErrorKind::IndexOutOfBounds, index_text(row, ", is ", rows));
    const Column* found = samples.find(name);
    if (found == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
    return found->as_assignment(row);
}

Assignment Solution::try_assignment_idx(std::size_t row, std::size_t index) const {
    const std::size_t rows = num_rows();
    if (samples.empty() || row >= rows)
        throw VexaModelError(ErrorKind::IndexOutOfBounds, index_text(row, ", number of samples is ", rows));
    // The column index is checked only after the row, against the number of columns.
    if (index >= samples.size())
        throw VexaModelError(ErrorKind::IndexOutOfBounds, index_text(index, ", sample length is ", samples.size()));
    return samples.at(index).value.as_assignment(row);
}

std::optional<SampleView> Solution::sample(std::size_t row) const {
    // The same bounds as value(): a view is only made for a row that exists.
    if (samples.empty() || row >= num_rows()) return std::nullopt;
    return SampleView(*this, row);
}

std::optional<ResultView> Solution::result(std::size_t row) const {
    if (samples.empty() || row >= num_rows()) return std::nullopt;
    return ResultView(*this, row);
}

Solution Solution::extract(std::size_t row) const {
    Solution out = with_sense(sense);
    out.samples.reserve(samples.size());
    for (const auto& [name, col] : samples) out.samples.insert(name, col.extract(row));
    // Columns are copied first; each other per-row list is then checked on its own, so a list
    // shorter than the row faults instead of being read past.
    check(row < counts.size(), "row out of range of the counts");
    out.counts.push_back(counts[row]);
    // Copies one entry of an optional list into a one-entry list of the same type, keeping an
    // absent list absent; for feasible the result is a one-flag Flags.
    auto one = [row](const auto& list) {
        using List = std::decay_t<decltype(*list)>;
        if (!list) return std::optional<List>();
        check(row < list->size(), "row out of range of a per-row list");
        return std::optional<List>(List{(*list)[row]});
    };
    out.raw_energies = one(raw_energies);
    out.obj_values = one(obj_values);
    out.feasible = one(feasible);
    for (const auto& [name, flags] : constraints) {
        check(row < flags.size(), "row out of range of a flag list");
        out.constraints.insert(name, Flags{flags[row]});
    }
    for (const auto& [name, flags] : variable_bounds) {
        check(row < flags.size(), "row out of range of a flag list");
        out.variable_bounds.insert(name, Flags{flags[row]});
    }
    out.timing = timing;
    return out;
}

std::optional<std::vector<ResultView>> Solution::best() const {
    if (!obj_values || !feasible) return std::nullopt;
    // Only the rows that both lists cover are looked at, so an uneven pair is never read past.
    const std::size_t m = std::min(obj_values->size(), feasible->size());
    std::optional<double> best_value;
    for (std::size_t i = 0; i < m; ++i) {
        if (!(*feasible)[i]) continue;
        const double v = (*obj_values)[i];
        if (!best_value) {
            best_value = v;
            continue;
        }
        // Comparison goes through total_order_key rather than < on the doubles. Only a strictly
        // better key replaces the best, so among equal keys the first row's value stays.
        const bool better = sense == Sense::Max ? total_order_key(v) > total_order_key(*best_value)
                                                : total_order_key(v) < total_order_key(*best_value);
        if (better) best_value = v;
    }
    if (!best_value) return std::nullopt;
    // With best 1.0, a row at 1.0 + 2^-52 differs by 2^-52 and ties. With best 1e6, the relative
    // bound 1e6 * 2^-52 decides instead.
    constexpr double EPSILON = std::numeric_limits<double>::epsilon();
    const double b = *best_value;
    std::vector<ResultView> out;
    for (std::size_t i = 0; i < m; ++i) {
        if (!(*feasible)[i]) continue;
        const double v = (*obj_values)[i];
        const double diff = std::fabs(v - b);
        // The tolerance is for finite values: with an infinity in play the
        // relative bound is infinite too and would tie every row, so there
        // only an equal value ties.
        const bool finite = std::isfinite(v) && std::isfinite(b);
        // The test v == b also lets two equal infinities tie.
        if (v == b || (finite && (diff <= EPSILON || diff <= std::fmax(std::fabs(v), std::fabs(b)) * EPSILON)))
            out.emplace_back(*this, i);
    }
    return out;
}

std::vector<std::string> Solution::variable_names() const {
    std::vector<std::string> out;
    out.reserve(samples.size());
    for (const auto& entry : samples) out.push_back(entry.name);
    return out;
}

unsigned __int128 Solution::n_samples() const noexcept {
    // Below 2^128: fewer than 2^64 rows of at most 2^64 - 1 each.
    unsigned __int128 total = 0;
    // Each addition is exact in 128 bits, so counts near 2^64 - 1 do not wrap.
    for (std::uint64_t c : counts) total += c;
    return total;
}

bool Solution::operator==(const Solution& other) const {
    // Flag maps are checked one way only: other may hold extra constraint or bound names and still
    // compare equal.
    if (!flags_found_in(constraints, other.constraints)) return false;
    if (!flags_found_in(variable_bounds, other.variable_bounds)) return false;
    const Flags no_flags;
    // An absent feasibility list compares as an empty one.
    if ((feasible ? *feasible : no_flags) != (other.feasible ? *other.feasible : no_flags)) return false;
    // Once the sizes agree, columns are matched by name, so column order does not matter.
    if (samples.size() != other.samples.size()) return false;
    for (const auto& [name, col] : samples) {
        const Column* theirs = other.samples.find(name);
        if (theirs == nullptr || !(*theirs == col)) return false;
    }
    if (timing != other.timing) return false;
    if (sense != other.sense) return false;
    // Counts compare exactly and in row order.
    if (counts != other.counts) return false;
    // Values compare element by element with ==: a NaN is unequal.
    return raw_energies == other.raw_energies && obj_values == other.obj_values;
}

}  // namespace vexa
