#pragma once
// HigherOrder: the terms of three or more variable factors of an expression.
//
// A term is keyed by its variable ids sorted ascending, a repeated factor
// appearing once per occurrence ([3, 1, 3] is the term 1-3-3). Entries keep
// insertion order: walks, copies and every store built from another walk in
// that order. The text key ("1-3-3": the ids in decimal joined by "-") is what
// printed and stored forms use; `key_text` and `contribs` convert.
//
// Unlike Linear and Quadratic, adding a term does not skip a zero bias: it
// creates a 0.0 entry. `clean` removes zero entries; scaling by zero empties
// the store.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/variable.hpp"
#include "engine/types/default_bias.hpp"

namespace vexa {

class HigherOrder {
public:
    HigherOrder() = default;
    // An empty store with room for `n` entries.
    static HigherOrder with_capacity(std::size_t n);

    // The number of entries, zero biases included.
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    // The bias of the term of `ids` (any order); DEFAULT_BIAS when not held.
    double get(std::span<const VarId> ids) const;
    // The bias under a text key; DEFAULT_BIAS when no entry has that key.
    double get_key(std::string_view key) const;
    // The entry of the term of `ids` (any order, at least one id), inserted
    // with 0.0 when absent. The reference lives until the next insertion.
    double& at(std::span<const VarId> ids);
    // As `at`, for ids already ascending.
    double& at_sorted(std::span<const VarId> sorted_ids);
    // The entry under a text key; a key that does not parse is a fault.
    double& at_key(std::string_view key);
    // Adds the bias to the term's entry, created with 0.0 when absent; a zero
    // bias is not skipped.
    void add(std::span<const VarId> ids, double bias) { at(ids) += bias; }
    // Every entry of `other` in its order, zero entries included. A failure
    // leaves the store as it was.
    void add(const HigherOrder& other);
    // Room for adding `other` (another store): after it, `add(other)` cannot
    // fail. No entry changes.
    void reserve_add(const HigherOrder& other);

    void scale(double factor);
    void negate();
    // Removes every entry whose bias is zero; the others keep their order.
    void clean();
    bool is_zero() const;
    // The most ids of any entry, zero entries included. Faults when empty.
    std::size_t degree() const;

    // Two-sided lookup, an absent term reading 0.0; NaN never equals.
    bool operator==(const HigherOrder& other) const;
    // Same entries in the same order, biases equal bit for bit.
    bool identical(const HigherOrder& other) const;

    // Entry k (insertion order): its ascending ids and its bias.
    std::span<const VarId> ids(std::size_t k) const;
    double bias(std::size_t k) const { return entries_.at(k).bias; }
    double& bias(std::size_t k) { return entries_.at(k).bias; }
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const Entry& e : entries_) fn(std::span<const VarId>(ids_.data() + e.start, e.len), e.bias);
    }

    // "1-3-3" for [1, 3, 3] (the ids must ascend).
    static void append_key(std::string& out, std::span<const VarId> sorted_ids);
    static std::string key_text(std::span<const VarId> sorted_ids);
    // The ids of a text key, in key order; a piece that is not a decimal u32
    // (the empty key included) is an internal fault.
    static std::vector<VarId> contribs(std::string_view key);

    // "HigherOrder { entries: {\"1-2-3\": 1.0, ...} }".
    void append_debug(std::string& out) const;

private:
    struct Entry {
        std::size_t start;  // into ids_
        std::uint32_t len;
        std::uint64_t hash;
        double bias;
    };

    static std::uint64_t hash_ids(std::span<const VarId> ids) noexcept;
    // The slot that holds `ids` or the empty slot where they would go.
    std::size_t probe(std::span<const VarId> ids, std::uint64_t hash) const;
    std::size_t append_entry(std::span<const VarId> sorted_ids, std::uint64_t hash, double bias);
    void rehash(std::size_t min_entries);
    void reset_to_entries(std::vector<Entry> entries, std::vector<VarId> ids);

    std::vector<Entry> entries_;
    std::vector<VarId> ids_;
    // Open addressing: 0 is an empty slot, else 1 + the entry's index. The
    // capacity is a power of two and at least twice the number of entries.
    std::vector<std::uint32_t> slots_;
};

}  // namespace vexa
