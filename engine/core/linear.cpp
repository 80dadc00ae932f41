/*
 * Implements Linear's store over SortedChunks, kept in ascending id order. The constructors push
 * entries that are already in order. Single terms go through find_or_insert. Whole stores and
 * batches go through merge_in, whose predicate is zero_term where incoming zeros must be skipped,
 * and always false in add_items, which erases its zeros first. scale and negate change biases in
 * place, and the comparisons walk both ascending stores side by side.
 */
#include "engine/core/linear.hpp"

#include <algorithm>
#include <bit>
#include <charconv>

#include "engine/core/debug_text.hpp"

namespace vexa {
namespace {

// True for a bias equal to 0.0, so -0.0 counts as zero and NaN does not.
constexpr auto zero_term = [](const OneVarTerm& t) { return is_zero_bias(t.bias); };

}  // namespace

Linear Linear::for_var(VarId id, double bias) {
    Linear linear;
    // A zero bias gives an empty Linear: for_var(5, -0.0) is empty because -0.0 == 0.0.
    if (!is_zero_bias(bias)) linear.terms_.push_back({id, bias});
    return linear;
}

Linear Linear::for_vars(VarId a, VarId b, double bias_a, double bias_b) {
    Linear linear;
    // One id: the two biases collapse into one entry, and for_vars(3, 3, 1.5, -1.5) is empty
    // because the sum is 0.0.
    if (a == b) {
        const double sum = bias_a + bias_b;
        if (!is_zero_bias(sum)) linear.terms_.push_back({a, sum});
    } else if (a < b) {
        linear.terms_.push_back({a, bias_a});
        linear.terms_.push_back({b, bias_b});
    } else {
        linear.terms_.push_back({b, bias_b});
        linear.terms_.push_back({a, bias_a});
    }
    return linear;
}

double Linear::get(VarId id) const {
    const OneVarTerm* term = terms_.find(id);
    return term ? term->bias : DEFAULT_BIAS;
}

// The 0.0 entry stays even if the caller never writes it, so size() grows by one per new id.
double& Linear::at(VarId id) { return terms_.find_or_insert({id, 0.0}).bias; }

void Linear::add(VarId id, double bias) {
    if (is_zero_bias(bias)) return;
    // A new entry starts at 0.0; 0.0 + bias is bias for every non-zero bias.
    terms_.find_or_insert({id, 0.0}).bias += bias;
}

void Linear::add(const Linear& other) {
    // Adding to itself merges from a copy, so the walk reads a snapshot rather than the store it
    // changes.
    if (&other == this) {
        const Linear copy = other;
        add(copy);
        return;
    }
    // Into an empty store, the sum is other's entries as they stand when
    // none is zero: a copy of its chunks, cheaper than a merge one by one.
    if (empty()) {
        bool zeros = false;
        // for_each has no early exit, so this visits every entry even after the first zero.
        other.terms_.for_each([&zeros](const OneVarTerm& t) { zeros = zeros || zero_term(t); });
        if (!zeros) {
            terms_ = other.terms_;
            return;
        }
    }
    // over_range hands contiguous ranges; zero_term makes merge_in skip other's zero entries.
    other.terms_.over_range([&](auto first, auto last) { terms_.merge_in(first, last, zero_term); });
}

void Linear::add_items(std::vector<OneVarTerm> items) {
    std::erase_if(items, [](const OneVarTerm& t) { return is_zero_bias(t.bias); });
    // Example: (4, 1.0), (2, 2.0), (4, 0.5) sort stably to (2, 2.0), (4, 1.0), (4, 0.5), and id 4
    // ends at 1.5.
    auto by_id = [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx < b.idx; };
    // Stable: items of one id keep their order, so their sum rounds as if
    // they were added one by one.
    if (!std::is_sorted(items.begin(), items.end(), by_id)) std::stable_sort(items.begin(), items.end(), by_id);
    // The predicate is always false because zero items were erased above.
    terms_.merge_in(items.begin(), items.end(), [](const OneVarTerm&) { return false; });
}

void Linear::scale(double factor) {
    if (is_zero_bias(factor)) {
        terms_.clear();
        return;
    }
    terms_.for_each_mut([factor](OneVarTerm& t) { t.bias *= factor; });
}

void Linear::negate() {
    terms_.for_each_mut([](OneVarTerm& t) { t.bias = -t.bias; });
}

bool Linear::is_zero() const {
    // True for an empty store as well as one whose entries are all zero.
    return std::all_of(begin(), end(), [](const OneVarTerm& t) { return is_zero_bias(t.bias); });
}

bool Linear::operator==(const Linear& other) const {
    // Equal sizes are required first: std::equal with three iterators reads other only as far as
    // this store's length.
    if (size() != other.size()) return false;
    return std::equal(begin(), end(), other.begin(),
                      [](const OneVarTerm& a, const OneVarTerm& b) { return a.idx == b.idx && a.bias == b.bias; });
}

bool Linear::identical(const Linear& other) const {
    if (size() != other.size()) return false;
    return std::equal(begin(), end(), other.begin(), [](const OneVarTerm& a, const OneVarTerm& b) {
        // Comparing bits tells -0.0 from 0.0, and treats two NaNs with the same bits as equal.
        return a.idx == b.idx && std::bit_cast<std::uint64_t>(a.bias) == std::bit_cast<std::uint64_t>(b.bias);
    });
}

void append_debug(std::string& out, const OneVarTerm& term) {
    out += "OneVarTerm { idx: ";
    out += std::to_string(term.idx);
    out += ", bias: ";
    append_debug_number(out, term.bias);
    out += " }";
}

void Linear::append_debug(std::string& out) const {
    out += "Linear { biases: [";
    bool first = true;
    for (const OneVarTerm& term : *this) {
        if (!first) out += ", ";
        first = false;
        // Qualified, because the member append_debug hides the free overload for a single term.
        vexa::append_debug(out, term);
    }
    out += "] }";
}

}  // namespace vexa
