// Joining solutions row-wise, and keeping the rows of a mask.

#include <algorithm>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// Sorting makes the comparison of variable sets independent of the order in which each solution
// lists its columns.
std::vector<std::string> sorted_names(const Solution& s) {
    std::vector<std::string> names = s.variable_names();
    std::sort(names.begin(), names.end());
    return names;
}

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    // Appends `from` after `to`'s own rows, so row i of the later input becomes row to.size() + i
    // of the merged list.
    to.insert(to.end(), from.begin(), from.end());
}

// An optional per-row list survives only while every input has it.
template <class List>
void append_optional(std::optional<List>& merged, const std::optional<List>& next) {
    // Once any input lacks the list, `merged` stays empty: for inputs a, c with obj_values and b
    // without, the result has none, even though c has them.
    if (!next)
        merged.reset();
    else if (merged)
        append(*merged, *next);
}

// Keeps the names that both maps hold, `next`'s flags appended.
void merge_flags(NamedMap<Flags>& merged, const NamedMap<Flags>& next) {
    // The result is rebuilt rather than erased from in place; it keeps `merged`'s order of names
    // and drops names only `next` holds: {c1, c2} merged with {c2, c3} gives {c2}, whose flags are
    // followed by next's flags for c2.
    NamedMap<Flags> kept;
    kept.reserve(merged.size());
    for (auto& entry : merged) {
        const Flags* more = next.find(entry.name);
        if (more == nullptr) continue;
        append(entry.value, *more);
        kept.insert(std::move(entry.name), std::move(entry.value));
    }
    merged = std::move(kept);
}

// An input without timing drops it; otherwise the span widens to the earliest start and latest
// end, and qpu times add: 2.0 and 3.0 give 5.0, none and 3.0 give 3.0, and 2.0 with none keeps
// 2.0.
void merge_timing(std::optional<Timing>& merged, const std::optional<Timing>& next) {
    if (!next) {
        merged.reset();
        return;
    }
    if (!merged) return;
    merged->start = std::min(merged->start, next->start);
    merged->end = std::max(merged->end, next->end);
    if (next->qpu) merged->qpu = *next->qpu + merged->qpu.value_or(0.0);
}

template <class T>
std::vector<T> filtered(const std::vector<T>& list, const Flags& mask) {
    std::vector<T> out;
    // Reads only as far as the shorter of list and mask: list {a, b, c} with mask {1, 0, 1, 1}
    // gives {a, c}.
    const std::size_t n = std::min(list.size(), mask.size());
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i]) out.push_back(list[i]);
    return out;
}

// Every name is kept, even when its filtered list comes out empty.
NamedMap<Flags> filtered(const NamedMap<Flags>& map, const Flags& mask) {
    NamedMap<Flags> out;
    out.reserve(map.size());
    for (const auto& [name, flags] : map) out.insert(name, filtered(flags, mask));
    return out;
}

}  // namespace

// No inputs give an empty solution of sense Min; otherwise the first input is the base and each
// later one must match its sense and variable set before its rows are appended.
Solution Solution::merge_many(std::span<const Solution> solutions) {
    if (solutions.empty()) return with_sense(Sense::Min);
    Solution merged = solutions.front();
    // Computed once: every later input must equal it, and merging never changes the base's
    // variable set.
    const std::vector<std::string> names = sorted_names(merged);
    for (const Solution& next : solutions.subspan(1)) {
        if (next.sense != merged.sense)
            throw VexaModelError(ErrorKind::UnsupportedOperation, "solutions with different sense cannot be merged.");
        if (sorted_names(next) != names)
            throw VexaModelError(ErrorKind::UnsupportedOperation,
                                 "solutions with different variables cannot be merged.");
        for (const auto& [name, col] : next.samples) {
            // An empty column adds no rows, and its kind is not compared.
            if (col.empty()) continue;
            Column* target = merged.samples.find(name);
            // Cannot fail when the name sets matched above.
            check(target != nullptr, "a merged column went missing");
            if (target->kind() != col.kind())
                throw VexaModelError(ErrorKind::Dtype, std::string(kind_word(col.kind())));
            append(target->stored_mut(), col.values());
        }
        // The per-row lists are appended in the same pass as the columns, so row i lines up across
        // all of them.
        merge_flags(merged.constraints, next.constraints);
        merge_flags(merged.variable_bounds, next.variable_bounds);
        append(merged.counts, next.counts);
        append_optional(merged.raw_energies, next.raw_energies);
        append_optional(merged.obj_values, next.obj_values);
        append_optional(merged.feasible, next.feasible);
        merge_timing(merged.timing, next.timing);
    }
    // Runs once over the whole joined table, not after each input.
    merged.aggregate();
    return merged;
}

// Every per-row list goes through the same mask so the rows stay aligned; an absent optional list
// stays absent, and timing is copied unchanged.
Solution Solution::filter_by_mask(const Flags& mask) const {
    if (mask.size() != num_rows())
        throw VexaModelError(ErrorKind::Computation, "The mask's length does not match the number of samples");
    Solution out = with_sense(sense);
    out.samples.reserve(samples.size());
    for (const auto& [name, col] : samples) out.samples.insert(name, col.filter_by_mask(mask));
    out.counts = filtered(counts, mask);
    if (raw_energies) out.raw_energies = filtered(*raw_energies, mask);
    if (obj_values) out.obj_values = filtered(*obj_values, mask);
    if (feasible) out.feasible = filtered(*feasible, mask);
    out.constraints = filtered(constraints, mask);
    out.variable_bounds = filtered(variable_bounds, mask);
    out.timing = timing;
    return out;
}

}  // namespace vexa
