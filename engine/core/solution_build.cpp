// Creating and changing solutions: empty ones, columns, samples, removal, and
// merging identical rows.

#include <unordered_map>
#include <bit>
#include <cmath>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// Each value goes through push_f64, so the first value the kind refuses, or a bad tolerance,
// throws before the caller inserts anything; reserving first avoids regrowth for the known count.
Column checked_column(ColumnKind kind, std::span<const double> values, std::optional<double> tolerance) {
    Column column(kind);
    column.reserve(values.size());
    for (double v : values) column.push_f64(v, tolerance);
    return column;
}

// The bits of a stored value as the row key sees it: every NaN alike, and
// otherwise distinct doubles distinct (their shortest texts differ, so 0.0
// and -0.0 do too).
std::uint64_t key_bits(double value) {
    // Integer-valued kinds stored through push_f64 never hold -0.0, so the split between 0.0 and
    // -0.0 only matters for real values.
    return std::isnan(value) ? 0x7FF8'0000'0000'0000u : std::bit_cast<std::uint64_t>(value);
}

// Removes the entries whose `drop` flag is set, among the first drop.size();
// entries past it stay. The list must reach every dropped row (fault).
template <class List>
void drop_rows(List& list, const Flags& drop, std::size_t last_dropped) {
    // The check runs before any entry moves; aggregate passes the highest duplicate row here.
    check(last_dropped < list.size(), "a per-row list is shorter than the rows it must lose");
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Compacts in place, with kept trailing i by the number of rows dropped so far: flags
        // 0,1,0,1 over a,b,c,d keep a, move c to index 1, and leave a,c.
        if (i < drop.size() && drop[i]) continue;
        if (kept != i) list[kept] = list[i];
        ++kept;
    }
    list.resize(kept);
}

}  // namespace

// Starts with no columns, no counts and no optional lists; only the sense is set.
Solution Solution::with_sense(Sense sense) {
    Solution out;
    out.sense = sense;
    return out;
}

// Adds one empty column per variable, in the environment's order, and skips variables whose type
// has no column kind (InvertedBinary). The sense is always Min here.
Solution Solution::from_env(const ArcEnv& env) {
    Solution out = with_sense(Sense::Min);
    for (const VarRef& var : env.vars()) {
        const std::optional<ColumnKind> kind = column_kind_of(var.vtype());
        if (!kind) continue;
        out.add_empty(*kind, var.name());
    }
    return out;
}

// The whole span is converted before insert, so a refused value leaves the samples unchanged; the
// same holds for add_spin and add_integer.
void Solution::add_binary(std::string name, std::span<const double> values, std::optional<double> tolerance) {
    samples.insert(std::move(name), checked_column(ColumnKind::Binary, values, tolerance));
}

void Solution::add_spin(std::string name, std::span<const double> values, std::optional<double> tolerance) {
    samples.insert(std::move(name), checked_column(ColumnKind::Spin, values, tolerance));
}

void Solution::add_integer(std::string name, std::span<const double> values, std::optional<double> tolerance) {
    samples.insert(std::move(name), checked_column(ColumnKind::Integer, values, tolerance));
}

// Real values take no tolerance and are stored as given, with no check.
void Solution::add_real(std::string name, std::vector<double> values) {
    samples.insert(std::move(name), Column(ColumnKind::Real, std::move(values)));
}

// InvertedBinary adds nothing and returns quietly; a value outside the enumeration faults after
// the switch.
void Solution::add_col(Vtype vtype, std::string name, std::span<const double> values, std::optional<double> tolerance) {
    switch (vtype) {
    case Vtype::Binary: add_binary(std::move(name), values, tolerance); return;
    case Vtype::Spin: add_spin(std::move(name), values, tolerance); return;
    case Vtype::Integer: add_integer(std::move(name), values, tolerance); return;
    // The span is copied into a vector because add_real takes its storage by value.
    case Vtype::Real: add_real(std::move(name), std::vector<double>(values.begin(), values.end())); return;
    case Vtype::InvertedBinary: return;
    }
    raise_fault("unknown variable type");
}

// The new column has no rows, so it stays shorter than the others until rows are appended.
void Solution::add_empty(ColumnKind kind, std::string name) { samples.insert(std::move(name), Column(kind)); }

void Solution::push(const SampleValues& sample, std::uint64_t count, std::optional<double> raw_energy) {
    // Check every value first, so a refused one leaves the solution as it was.
    // The columns' positions found on the way serve the appending below: new
    // columns go after the others, so the positions stay valid.
    std::vector<std::optional<std::size_t>> positions;
    positions.reserve(sample.size());
    std::size_t new_names = 0;
    // Unknown names are only counted here. A value of the wrong kind for an existing column throws
    // Dtype with the value's kind word, and an unstorable integer throws for any name.
    for (const auto& [name, value] : sample) {
        const std::optional<std::size_t> position = samples.position(name);
        if (!position)
            ++new_names;
        else if (!samples.at(*position).value.accepts(value))
            throw VexaModelError(ErrorKind::Dtype, std::string(kind_word(value.kind())));
        if (!storable(value)) throw VexaModelError(ErrorKind::SampleIncompatibleVtype);
        positions.push_back(position);
    }
    // Room for the new columns is made before the first change.
    samples.reserve(samples.size() + new_names);
    // The count is appended once per sample; the raw energy only when a value is given and the
    // solution keeps a raw_energies list.
    counts.push_back(count);
    if (raw_energy && raw_energies) raw_energies->push_back(*raw_energy);
    // The second walk visits the sample in the same order as the first, so each entry meets the
    // position found for it; a name unknown before gets a new one-row column.
    auto position = positions.begin();
    for (const auto& [name, value] : sample) {
        if (*position)
            samples.at(**position).value.push(value);
        else
            samples.insert(name, Column::with(value));
        ++position;
    }
}

// Reports the first list whose length fits_rows refuses, checking columns, counts, raw_energies,
// obj_values, feasible, constraints and variable bounds in that order; none when all fit.
std::optional<UnevenList> Solution::uneven_list() const {
    const std::size_t rows = row_count();
    std::optional<UnevenList> found;
    auto test = [&](std::size_t length, auto&&... name) {
        if (found || fits_rows(length)) return;
        // The name parts are joined by a fold: "column " and "x" give "column x".
        found = UnevenList{(std::string(name) + ...), length, rows};
    };
    for (const auto& [name, column] : samples) test(column.size(), "column ", name);
    test(counts.size(), "counts");
    if (raw_energies) test(raw_energies->size(), "raw_energies");
    if (obj_values) test(obj_values->size(), "obj_values");
    if (feasible) test(feasible->size(), "feasible");
    for (const auto& [name, flags] : constraints) test(flags.size(), "constraint ", name);
    for (const auto& [name, flags] : variable_bounds) test(flags.size(), "variable bound ", name);
    return found;
}

// A list of the wrong length is refused and the old one stays in place; none clears the list.
// set_raw_energies follows the same rule.
bool Solution::set_obj_values(std::optional<std::vector<double>> values) {
    if (values && !fits_rows(values->size())) return false;
    obj_values = std::move(values);
    return true;
}

bool Solution::set_raw_energies(std::optional<std::vector<double>> values) {
    if (values && !fits_rows(values->size())) return false;
    raw_energies = std::move(values);
    return true;
}

bool Solution::change_col(Vtype vtype, std::string name, std::span<const double> values,
                          std::optional<double> tolerance) {
    // The length is checked before anything changes; an InvertedBinary type still returns true,
    // though add_col stores nothing.
    if (!fits_rows(values.size())) return false;
    add_col(vtype, std::move(name), values, tolerance);
    return true;
}

std::optional<Column> Solution::remove_col(std::string_view name) { return samples.remove(name); }

// Returns one entry per requested name, in the order given, with none for a name that has no
// column.
std::vector<std::optional<Column>> Solution::remove_cols(std::span<const std::string> names) {
    std::vector<std::optional<Column>> out(names.size());
    // Zero or one name needs no lookup table.
    if (names.size() < 2) {
        if (!names.empty()) out[0] = remove_col(names[0]);
        return out;
    }
    // One pass over the columns; a name listed twice takes its column at
    // its first place, as removing one name after the other would.
    std::unordered_map<std::string_view, std::size_t> wanted;
    wanted.reserve(names.size());
    // emplace keeps the first index of a repeated name, so only that slot receives the column and
    // the later ones stay none.
    for (std::size_t i = 0; i < names.size(); ++i) wanted.emplace(names[i], i);
    // retain keeps each column for which the predicate returns true; a requested column is moved
    // into its slot and dropped from the samples.
    samples.retain([&](NamedMap<Column>::Entry& entry) noexcept {
        auto it = wanted.find(entry.name);
        if (it == wanted.end()) return true;
        out[it->second] = std::move(entry.value);
        return false;
    });
    return out;
}

// Merges rows that agree in every column into the first of them, summing their counts and dropping
// the rest from every per-row list. Example: rows keyed A, B, A with counts 2, 3, 5 become A, B
// with counts 7, 3.
void Solution::aggregate() {
    const std::size_t rows = num_rows();
    // With no columns there is no key to compare, so nothing merges; with no rows there is nothing
    // to merge.
    if (samples.empty() || rows == 0) return;
    for (const auto& entry : samples) check(entry.value.size() >= rows, "a column is shorter than the first column");

    // Hash each row's key bits; an open-addressing table of row numbers finds
    // the first row with the same key.
    std::vector<std::uint64_t> row_hash(rows, 0xcbf2'9ce4'8422'2325u);
    for (const auto& entry : samples) {
        const std::vector<double>& values = entry.value.values();
        for (std::size_t r = 0; r < rows; ++r) {
            // Each column's key bits are mixed into the row's hash in column order, so rows with
            // equal keys always hash equal.
            std::uint64_t h = (row_hash[r] ^ key_bits(values[r])) * 0x100'0000'01b3u;
            row_hash[r] = h ^ (h >> 29);
        }
    }
    auto same_row = [&](std::size_t a, std::size_t b) {
        for (const auto& entry : samples) {
            const std::vector<double>& values = entry.value.values();
            if (key_bits(values[a]) != key_bits(values[b])) return false;
        }
        return true;
    };
    std::size_t capacity = 16;
    while (capacity < rows * 2) capacity *= 2;
    std::vector<std::size_t> slots(capacity, 0);  // 0: empty, else row + 1
    Flags duplicate(rows, false);
    std::vector<std::size_t> first_of(rows, 0);
    bool any = false;
    std::size_t last_duplicate = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        // Linear probing: an empty slot records this row as the first of its key. A filled slot
        // holds an earlier first row; comparing hashes before the full row check skips most other
        // keys.
        std::size_t i = row_hash[r] & (capacity - 1);
        for (;; i = (i + 1) & (capacity - 1)) {
            if (slots[i] == 0) {
                slots[i] = r + 1;
                break;
            }
            const std::size_t f = slots[i] - 1;
            if (row_hash[f] == row_hash[r] && same_row(f, r)) {
                duplicate[r] = true;
                // Only rows that are not duplicates ever enter the table, so first_of always names
                // a row that is kept.
                first_of[r] = f;
                any = true;
                last_duplicate = r;
                break;
            }
        }
    }
    // Without a duplicate nothing changes.
    if (!any) return;

    // Every list must reach the rows it loses; check them all before the
    // first change.
    auto reaches = [&](std::size_t length) { return last_duplicate < length; };
    check(reaches(counts.size()), "the counts are shorter than the rows they must lose");
    for (const auto* list : {&raw_energies, &obj_values})
        check(!*list || reaches((*list)->size()), "a per-row list is shorter than the rows it must lose");
    check(!feasible || reaches(feasible->size()), "the feasibility is shorter than the rows it must lose");
    for (const auto* map : {&constraints, &variable_bounds})
        for (const auto& entry : *map)
            check(reaches(entry.value.size()), "a flag list is shorter than the rows it must lose");

    // The merged counts first, into a copy: a sum past 2^64 - 1 is refused
    // while the solution is still whole.
    std::vector<std::uint64_t> merged = counts;
    // Each duplicate's count is added into its kept row. That row is never a duplicate itself, so
    // the loop's order does not change the sums.
    for (std::size_t r = rows; r-- > 0;)
        if (duplicate[r] && __builtin_add_overflow(merged[first_of[r]], merged[r], &merged[first_of[r]]))
            throw VexaModelError(ErrorKind::Computation, "a merged count exceeds 18446744073709551615");
    counts = std::move(merged);
    // Counts and every other list drop the same rows, which keeps them aligned.
    drop_rows(counts, duplicate, last_duplicate);
    for (auto& entry : samples) drop_rows(entry.value.stored_mut(), duplicate, last_duplicate);
    if (raw_energies) drop_rows(*raw_energies, duplicate, last_duplicate);
    if (obj_values) drop_rows(*obj_values, duplicate, last_duplicate);
    if (feasible) drop_rows(*feasible, duplicate, last_duplicate);
    for (auto& entry : constraints) drop_rows(entry.value, duplicate, last_duplicate);
    for (auto& entry : variable_bounds) drop_rows(entry.value, duplicate, last_duplicate);
}

}  // namespace vexa
