#pragma once
// FenwickTree: counts c_0 .. c_{n-1} under prefix sums and the search for a
// prefix sum, each in O(log n); a count is added or dropped at the end.
//
// Node i (1-based, stored at i - 1) holds the sum of the counts
// i - lowbit(i) .. i - 1, so that a prefix walks down by lowbit and an
// update walks up by it. A node covers only counts at or before it, so the
// last one can be dropped, or a new one appended from the nodes it covers,
// without touching the others.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

class FenwickTree {
public:
    FenwickTree() = default;
    // `size` counts of one each, built in O(size).
    explicit FenwickTree(std::size_t size) : nodes_(size, 1) {
        for (std::size_t i = 1; i <= size; ++i) {
            const std::size_t parent = i + lowbit(i);
            if (parent <= size) nodes_[parent - 1] += nodes_[i - 1];
        }
    }

    std::size_t size() const noexcept { return nodes_.size(); }

    // Room for `size` counts in all, so that appending up to that many
    // cannot fail; never grows by less than doubling.
    void reserve(std::size_t size) {
        if (size > nodes_.capacity()) nodes_.reserve(std::max(size, nodes_.capacity() * 2));
    }

    // Appends a count of one.
    void push_back() {
        const std::size_t i = nodes_.size() + 1;
        std::uint32_t sum = 1;
        for (std::size_t j = i - 1; j > i - lowbit(i); j -= lowbit(j)) sum += nodes_[j - 1];
        nodes_.push_back(sum);
    }
    // Drops the last count (unchecked: there must be one).
    void pop_back() noexcept { nodes_.pop_back(); }

    // Takes one from count `i` (below size(), and above zero).
    void decrement(std::size_t i) noexcept {
        for (std::size_t node = i + 1; node <= nodes_.size(); node += lowbit(node)) --nodes_[node - 1];
    }

    // The sum of the counts before `i` (at most size()).
    std::size_t sum_before(std::size_t i) const noexcept {
        std::size_t sum = 0;
        for (std::size_t node = i; node > 0; node -= lowbit(node)) sum += nodes_[node - 1];
        return sum;
    }

    // The i whose count holds unit `k` of the whole sum, counted from 0: the
    // first i with sum_before(i + 1) > k. `k` must be below the whole sum
    // (fault).
    std::size_t find(std::size_t k) const {
        // Descend: the longest prefix whose sum is at most `k` ends right
        // before the wanted count.
        std::size_t i = 0;
        std::size_t left = k;
        for (std::size_t step = std::bit_floor(nodes_.size()); step != 0; step >>= 1) {
            if (i + step <= nodes_.size() && nodes_[i + step - 1] <= left) {
                i += step;
                left -= nodes_[i - 1];
            }
        }
        check(i < nodes_.size(), "Fenwick tree searched past its sum");
        return i;
    }

private:
    static std::size_t lowbit(std::size_t i) noexcept { return i & (~i + 1); }

    std::vector<std::uint32_t> nodes_;
};

}  // namespace vexa
