#pragma once
// Quadratic: the terms of two variable factors of an expression.
//
// A pair (i, j) is held once, in the row of min(i, j) as the neighbour
// max(i, j); a square (i, i) is row i, neighbour i. Walks go by row ascending,
// then neighbour ascending. The pairs live in one sorted list keyed by
// (row, neighbour), so a row is the run of its pairs. A row can also be held
// without any neighbour (after `clean`); such rows show in the row walk and
// the debug text only.
//
// Like Linear: a zero bias added as a term changes nothing, entries whose
// bias became 0.0 stay until `clean`, scaling by zero empties the store.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/linear.hpp"
#include "engine/core/sorted_chunks.hpp"
#include "engine/core/variable.hpp"

namespace vexa {

struct PairTerm {
    std::uint64_t key = 0;  // row << 32 | neighbour, row <= neighbour
    double bias = 0.0;

    static constexpr std::uint64_t key_of(VarId i, VarId j) noexcept {
        const VarId row = i < j ? i : j;
        const VarId col = i < j ? j : i;
        return (std::uint64_t{row} << 32) | col;
    }
    VarId row() const noexcept { return static_cast<VarId>(key >> 32); }
    VarId col() const noexcept { return static_cast<VarId>(key & 0xFFFF'FFFFu); }
};

class Quadratic {
    struct KeyOf {
        std::uint64_t operator()(const PairTerm& term) const noexcept { return term.key; }
    };

public:
    using List = SortedChunks<PairTerm, KeyOf>;

    Quadratic() = default;

    // The number of pairs held (zero biases included).
    std::size_t size() const noexcept { return pairs_.size(); }
    // Whether any pair is held (rows without neighbours do not count).
    bool has_pairs() const noexcept { return !pairs_.empty(); }
    // The number of rows held without any neighbour (none of them holds a
    // pair), which the row walk shows besides the rows of the pairs.
    std::size_t empty_row_count() const noexcept { return empty_rows_.size(); }

    // The bias of the pair, in either order; DEFAULT_BIAS when not held.
    double get(VarId i, VarId j) const;
    // The entry of the pair, inserted with 0.0 when absent.
    double& at(VarId i, VarId j);
    // A zero bias changes nothing; else it is added at the pair.
    void add(VarId i, VarId j, double bias);
    // Every pair of `other` whose bias is not zero, added at its pair. A
    // failure leaves the store as it was.
    void add(const Quadratic& other);
    // The same in two steps, for a caller that changes several stores at
    // once: `prepare_add` does everything that can fail and changes no entry;
    // `commit_add` with the same `other` (another store, unchanged since)
    // then adds by steps that cannot fail.
    using PreparedAdd = List::Merge;
    PreparedAdd prepare_add(const Quadratic& other);
    void commit_add(PreparedAdd&& prepared, const Quadratic& other);
    // Adds `items` (keys made by PairTerm::key_of) in order as terms; they
    // may come in any key order and repeat keys.
    void add_items(std::vector<PairTerm> items);

    void scale(double factor);
    void negate();
    // Removes every pair whose bias is zero; their rows stay, also when they
    // become empty.
    void clean();
    bool is_zero() const;

    // Two-sided lookup: every pair of either side reads the same on the other
    // side, an absent pair reading 0.0. NaN never compares equal.
    bool operator==(const Quadratic& other) const;
    // Same pairs and rows in the same order, biases equal bit for bit.
    bool identical(const Quadratic& other) const;

    const List& pairs() const noexcept { return pairs_; }
    List::const_iterator begin() const { return pairs_.begin(); }
    List::const_iterator end() const { return pairs_.end(); }

    // Calls fn(row, neighbours) for every row in ascending order, rows held
    // without neighbours included (with an empty span).
    template <class Fn>
    void for_each_row(Fn&& fn) const;

    // "Quadratic { adj: [TwoVarTerm { idx: 1, neighborhood: Neighborhood([...]) }] }".
    void append_debug(std::string& out) const;

private:
    void forget_filled_rows();

    List pairs_;
    // Rows held without any neighbour, ascending; almost always empty.
    std::vector<VarId> empty_rows_;
};

template <class Fn>
void Quadratic::for_each_row(Fn&& fn) const {
    std::vector<OneVarTerm> neighbours;
    auto empty_row = empty_rows_.begin();
    auto flush = [&](VarId row) {
        for (; empty_row != empty_rows_.end() && *empty_row < row; ++empty_row)
            fn(*empty_row, std::span<const OneVarTerm>());
        fn(row, std::span<const OneVarTerm>(neighbours));
        neighbours.clear();
    };
    bool open = false;
    VarId row = 0;
    pairs_.for_each([&](const PairTerm& term) {
        if (open && term.row() != row) flush(row);
        open = true;
        row = term.row();
        neighbours.push_back({term.col(), term.bias});
    });
    if (open) flush(row);
    for (; empty_row != empty_rows_.end(); ++empty_row) fn(*empty_row, std::span<const OneVarTerm>());
}

}  // namespace vexa
