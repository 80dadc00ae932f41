#pragma once
// Linear: the terms of one variable of an expression, as (id, bias) entries
// in ascending id order, each id at most once.
//
// A bias is zero when it compares equal to 0.0 (so -0.0 is zero, NaN is not).
// Adding a term skips a zero bias, but an entry whose bias has become 0.0
// stays: no operation removes entries, except scaling by zero, which empties
// the store.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/sorted_chunks.hpp"
#include "engine/core/variable.hpp"
#include "engine/types/default_bias.hpp"

namespace vexa {

struct OneVarTerm {
    VarId idx = 0;
    double bias = 0.0;
};

inline bool is_zero_bias(double bias) noexcept { return bias == 0.0; }

class Linear {
    struct KeyOf {
        VarId operator()(const OneVarTerm& term) const noexcept { return term.idx; }
    };

public:
    using List = SortedChunks<OneVarTerm, KeyOf>;

    Linear() = default;

    // Empty when the bias is zero, else the one entry.
    static Linear for_var(VarId id, double bias);
    // a == b: one entry with the sum, or empty when the sum is zero. Else both
    // entries in ascending id order, kept even when a bias is zero.
    static Linear for_vars(VarId a, VarId b, double bias_a, double bias_b);

    std::size_t size() const noexcept { return terms_.size(); }
    bool empty() const noexcept { return terms_.empty(); }

    // The bias of `id`; DEFAULT_BIAS when not held. Never inserts.
    double get(VarId id) const;
    // The entry of `id`, inserted with 0.0 when absent.
    double& at(VarId id);
    // Adds a term: a zero bias changes nothing; else the bias is added to the
    // entry of `id`, which is created when absent.
    void add(VarId id, double bias);
    // Adds every entry of `other` as a term (so its zero entries are skipped).
    // A failure leaves the store as it was.
    void add(const Linear& other);
    // Adds `items` in order as terms; the items may come in any id order and
    // repeat ids. Equivalent to adding them one by one.
    void add_items(std::vector<OneVarTerm> items);

    // Zero (0.0 or -0.0) empties the store; anything else, NaN included,
    // multiplies every bias.
    void scale(double factor);
    // Flips the sign of every bias; zero entries stay (0.0 becomes -0.0).
    void negate();

    // True when no entry has a non-zero bias.
    bool is_zero() const;

    // Same entries, position by position: equal ids and biases that compare
    // equal (NaN never does, -0.0 equals 0.0).
    bool operator==(const Linear& other) const;
    // Same entries in the same order, biases equal bit for bit.
    bool identical(const Linear& other) const;

    const List& terms() const noexcept { return terms_; }
    List::const_iterator begin() const { return terms_.begin(); }
    List::const_iterator end() const { return terms_.end(); }

    // "Linear { biases: [OneVarTerm { idx: 3, bias: 1.5 }, ...] }".
    void append_debug(std::string& out) const;

private:
    List terms_;
};

void append_debug(std::string& out, const OneVarTerm& term);

}  // namespace vexa
