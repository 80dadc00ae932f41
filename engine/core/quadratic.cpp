#include "engine/core/quadratic.hpp"

#include <algorithm>
#include <bit>

#include "engine/core/debug_text.hpp"

namespace vexa {
namespace {

constexpr auto zero_term = [](const PairTerm& t) { return is_zero_bias(t.bias); };

constexpr auto by_key = [](const PairTerm& a, const PairTerm& b) { return a.key < b.key; };

// Below this many items a comparison sort is as quick as counting rows.
constexpr std::size_t COUNTED_SORT_MIN = 4096;

// Sorts `items` by key, the items of one key kept in their order. Many items
// whose rows span no more ids than there are items (the pairs of many
// products summed at once) are sorted in linear time: by row in one stable
// counting pass, then each row's run by key, a run being short or already
// made of sorted pieces.
void stable_sort_by_key(std::vector<PairTerm>& items) {
    if (std::is_sorted(items.begin(), items.end(), by_key)) return;
    VarId low = items.front().row();
    VarId high = low;
    for (const PairTerm& t : items) {
        low = std::min(low, t.row());
        high = std::max(high, t.row());
    }
    const std::size_t rows = std::size_t{high - low} + 1;
    if (items.size() < COUNTED_SORT_MIN || rows > items.size()) {
        std::stable_sort(items.begin(), items.end(), by_key);
        return;
    }
    // ends[r + 1] counts the items of row low + r, then becomes where they start.
    std::vector<std::size_t> ends(rows + 1, 0);
    for (const PairTerm& t : items) ++ends[t.row() - low + 1];
    for (std::size_t r = 1; r <= rows; ++r) ends[r] += ends[r - 1];
    std::vector<PairTerm> by_row(items.size());
    for (const PairTerm& t : items) by_row[ends[t.row() - low]++] = t;
    // ends[r] now ends row low + r.
    std::size_t start = 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const auto first = by_row.begin() + static_cast<std::ptrdiff_t>(start);
        const auto last = by_row.begin() + static_cast<std::ptrdiff_t>(ends[r]);
        if (!std::is_sorted(first, last, by_key)) std::stable_sort(first, last, by_key);
        start = ends[r];
    }
    items.swap(by_row);
}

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
    // Stable, so the items of one pair are summed in their order.
    if (!items.empty()) stable_sort_by_key(items);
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
