#include "engine/core/quadratic.hpp"

#include <algorithm>
#include <bit>

#include "engine/core/debug_text.hpp"

namespace vexa {
namespace {

constexpr auto zero_term = [](const PairTerm& t) { return is_zero_bias(t.bias); };

}  // namespace

double Quadratic::get(VarId i, VarId j) const {
    const PairTerm* term = pairs_.find(PairTerm::key_of(i, j));
    return term ? term->bias : DEFAULT_BIAS;
}

double& Quadratic::at(VarId i, VarId j) {
    double& bias = pairs_.find_or_insert({PairTerm::key_of(i, j), 0.0}).bias;
    if (!empty_rows_.empty()) [[unlikely]] {
        // Forgetting may not move pairs, so the reference stays valid.
        forget_filled_rows();
    }
    return bias;
}

void Quadratic::add(VarId i, VarId j, double bias) {
    if (is_zero_bias(bias)) return;
    at(i, j) += bias;
}

void Quadratic::add(const Quadratic& other) {
    if (&other == this) {
        const Quadratic copy = other;
        add(copy);
        return;
    }
    other.pairs_.over_range([&](auto first, auto last) { pairs_.merge_in(first, last, zero_term); });
    forget_filled_rows();
}

Quadratic::PreparedAdd Quadratic::prepare_add(const Quadratic& other) {
    return other.pairs_.over_range([&](auto first, auto last) { return pairs_.prepare_merge(first, last, zero_term); });
}

void Quadratic::commit_add(PreparedAdd&& prepared, const Quadratic& other) {
    other.pairs_.over_range(
        [&](auto first, auto last) { pairs_.commit_merge(std::move(prepared), first, last, zero_term); });
    forget_filled_rows();
}

void Quadratic::add_items(std::vector<PairTerm> items) {
    std::erase_if(items, [](const PairTerm& t) { return is_zero_bias(t.bias); });
    auto by_key = [](const PairTerm& a, const PairTerm& b) { return a.key < b.key; };
    // Stable, so the items of one pair are summed in their order.
    if (!std::is_sorted(items.begin(), items.end(), by_key)) std::stable_sort(items.begin(), items.end(), by_key);
    pairs_.merge_in(items.begin(), items.end(), [](const PairTerm&) { return false; });
    forget_filled_rows();
}

void Quadratic::scale(double factor) {
    if (is_zero_bias(factor)) {
        pairs_.clear();
        empty_rows_.clear();
        return;
    }
    pairs_.for_each_mut([factor](PairTerm& t) { t.bias *= factor; });
}

void Quadratic::negate() {
    pairs_.for_each_mut([](PairTerm& t) { t.bias = -t.bias; });
}

void Quadratic::clean() {
    std::vector<VarId> rows = empty_rows_;
    pairs_.for_each([&rows](const PairTerm& t) {
        if (rows.empty() || rows.back() != t.row()) rows.push_back(t.row());
    });
    pairs_.erase_if([](const PairTerm& t) { return is_zero_bias(t.bias); });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    empty_rows_ = std::move(rows);
    forget_filled_rows();
}

void Quadratic::forget_filled_rows() {
    if (empty_rows_.empty()) return;
    std::erase_if(empty_rows_, [this](VarId row) {
        const PairTerm* first = pairs_.at(pairs_.lower_bound(std::uint64_t{row} << 32));
        return first != nullptr && first->row() == row;
    });
}

bool Quadratic::is_zero() const {
    return std::all_of(begin(), end(), [](const PairTerm& t) { return is_zero_bias(t.bias); });
}

bool Quadratic::identical(const Quadratic& other) const {
    if (size() != other.size() || empty_rows_ != other.empty_rows_) return false;
    return std::equal(begin(), end(), other.begin(), [](const PairTerm& a, const PairTerm& b) {
        return a.key == b.key && std::bit_cast<std::uint64_t>(a.bias) == std::bit_cast<std::uint64_t>(b.bias);
    });
}

bool Quadratic::operator==(const Quadratic& other) const {
    // Both lists ascend by pair, so one merged walk visits every pair of
    // either side once; a pair held on one side only meets an absent 0.0.
    auto a = begin(), a_end = end();
    auto b = other.begin(), b_end = other.end();
    while (a != a_end || b != b_end) {
        if (b == b_end || (a != a_end && a->key < b->key)) {
            if (!(a->bias == DEFAULT_BIAS)) return false;
            ++a;
        } else if (a == a_end || b->key < a->key) {
            if (!(b->bias == DEFAULT_BIAS)) return false;
            ++b;
        } else {
            if (!(a->bias == b->bias)) return false;
            ++a;
            ++b;
        }
    }
    return true;
}

void Quadratic::append_debug(std::string& out) const {
    out += "Quadratic { adj: [";
    bool first_row = true;
    for_each_row([&](VarId row, std::span<const OneVarTerm> neighbours) {
        if (!first_row) out += ", ";
        first_row = false;
        out += "TwoVarTerm { idx: ";
        out += std::to_string(row);
        out += ", neighborhood: Neighborhood([";
        for (std::size_t k = 0; k < neighbours.size(); ++k) {
            if (k != 0) out += ", ";
            vexa::append_debug(out, neighbours[k]);
        }
        out += "]) }";
    });
    out += "] }";
}

}  // namespace vexa
