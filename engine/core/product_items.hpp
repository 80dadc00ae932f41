#pragma once
// The pieces that products are built from: the variable records a product
// reads, the reduction rules of two factors and of a factor list, and the sink
// that adds product items to the result in their order.
//
// An item is a constant, a linear, a quadratic or a higher-order term. Items
// apply in the order they are made: constants add to the offset; linear and
// quadratic items with a zero bias are skipped (NaN is not zero); a
// higher-order item with a zero bias is skipped only while the result has no
// higher-order store, and otherwise creates or keeps a 0.0 entry.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/environment.hpp"
#include "engine/core/expression.hpp"

namespace vexa {

// What the reduction rules read of a variable.
struct VarInfo {
    Vtype vtype = Vtype::Binary;
    bool has_partner = false;
    VarId partner = 0;

    bool is_binary_kind() const noexcept { return vtype == Vtype::Binary || vtype == Vtype::InvertedBinary; }
    bool partners(VarId other) const noexcept { return has_partner && partner == other; }
};

// The records of a set of ids, read once under the caller's read side.
class VarInfoTable {
public:
    // Reads every id in `ids` (any order, repeats allowed). An id that is not
    // in `env` fails with VariableNotExisting (the id in decimal).
    VarInfoTable(const Environment& env, std::vector<VarId> ids);

    // The record of an id that was read (a fault otherwise).
    const VarInfo& operator[](VarId id) const;

private:
    // Dense when the ids are close together, sorted pairs otherwise.
    VarId base_ = 0;
    std::vector<VarInfo> dense_;
    std::vector<std::uint8_t> present_;
    std::vector<VarId> ids_;
    std::vector<VarInfo> infos_;
};

// Every variable id held by the expression's stores, unsorted, with repeats.
void collect_ids(const Expression& expression, std::vector<VarId>& out);

// Adds product items to `result` in their order. Linear and quadratic items
// are gathered and merged in batches (a stable sort keeps the order of the
// items of one term, so sums round as if added one by one); constants and
// higher-order items apply at once, since the higher-order store's order and
// its 0.0 entries depend on the item order.
class ItemSink {
public:
    explicit ItemSink(Expression& result) : result_(result) {}
    ItemSink(const ItemSink&) = delete;
    ItemSink& operator=(const ItemSink&) = delete;
    // Applies what is still gathered; call before reading the result.
    void finish();

    void constant(double bias) { result_.set_offset(result_.offset() + bias); }
    void linear(VarId id, double bias) {
        if (is_zero_bias(bias)) return;
        linear_.push_back({id, bias});
        if (linear_.size() >= linear_limit_) flush_linear();
    }
    void quadratic(VarId i, VarId j, double bias) {
        if (is_zero_bias(bias)) return;
        quadratic_.push_back({PairTerm::key_of(i, j), bias});
        if (quadratic_.size() >= quadratic_limit_) flush_quadratic();
    }
    // `ids` is scratch: it is sorted in place.
    void higher_order(std::span<VarId> ids, double bias);
    // The item of a factor list by its length: 0 a constant, 1 linear,
    // 2 quadratic, more higher-order. `ids` is scratch.
    void by_length(std::span<VarId> ids, double bias);

    // Term u (bias b) times variable v, two factors.
    void two_factor(VarId u, const VarInfo& u_info, VarId v, const VarInfo& v_info, double bias);
    // The factor list `ids` with a bias: zero when a variable meets its
    // partner; else Binary factors once, Spin factors once per odd count,
    // other factors as often as they occur, in order of first appearance.
    void reduce_factors(std::span<const VarId> ids, const VarInfoTable& info, double bias);

private:
    void flush_linear();
    void flush_quadratic();

    struct Counted {
        VarId id;
        Vtype vtype;
        std::uint64_t count;
    };

    Expression& result_;
    std::vector<OneVarTerm> linear_;
    std::vector<PairTerm> quadratic_;
    // A batch is merged once it reaches the size of the store it goes into
    // (and at least a floor), which keeps merging linear overall.
    std::size_t linear_limit_ = BATCH_FLOOR;
    std::size_t quadratic_limit_ = BATCH_FLOOR;
    std::vector<Counted> counted_;
    // Products of large expressions are long loops: they can be cancelled.
    CancellationPoll poll_;
    std::vector<VarId> reduced_;

    static constexpr std::size_t BATCH_FLOOR = std::size_t{1} << 16;
};

}  // namespace vexa
