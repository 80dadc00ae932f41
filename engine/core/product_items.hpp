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
//
// Higher-order keys come in one of two forms, the same for the operands and
// the result of one product. The store's own form lists a factor once per
// occurrence; the run form, which only powers use between their products,
// lists (id, count) pairs, so that the long keys of a high power cost what
// their distinct variables cost. A key is equal in one form exactly when it
// is in the other, so both forms give the same items in the same order.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/environment.hpp"
#include "engine/core/expression.hpp"
#include "engine/core/ops.hpp"
#include "engine/unwind/fault.hpp"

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

// Term u (bias b) times variable v, two factors, reduced: the variable
// itself for a Binary or InvertedBinary variable times itself, 1 for a Spin
// variable times itself, the square for other types; 0.0 for a binary kind
// times its partner; else the pair. The item goes to `sink`'s `constant`,
// `linear` or `quadratic`: ItemSink's, or those of a caller that adds such
// products straight into a sum of its own.
template <class Sink>
void two_factor_item(Sink& sink, VarId u, const VarInfo& u_info, VarId v, const VarInfo& v_info, double bias) {
    if (u == v) {
        switch (u_info.vtype) {
        case Vtype::Binary:
        case Vtype::InvertedBinary: sink.linear(v, bias); return;
        case Vtype::Spin: sink.constant(bias); return;
        case Vtype::Integer:
        case Vtype::Real: sink.quadratic(v, v, bias); return;
        }
        raise_fault("unknown variable type");
    }
    if (u_info.is_binary_kind() && v_info.partners(u)) {
        sink.constant(0.0);
        return;
    }
    sink.quadratic(v, u, bias);
}

// The form of the higher-order keys of a product's operands and result.
enum class KeyForm {
    // Ascending ids, a repeated factor once per occurrence: [1, 3, 3].
    Ids,
    // (id, count) pairs by ascending id, flattened: [1, 1, 3, 2].
    Runs,
};

// Every variable id held by the expression's stores, unsorted, with repeats.
void collect_ids(const Expression& expression, KeyForm form, std::vector<VarId>& out);

// The product of two expressions whose higher-order keys are in `form`, in
// that form (ops.hpp's `multiply` is the one in the store's own form).
Expression multiply(const Expression& left, const Expression& right, KeyForm form);

// Adds product items to `result` in their order. Linear and quadratic items
// go through a running sum (ops.hpp), so sums round as if added one by one;
// constants and higher-order items apply at once, since the higher-order
// store's order and its 0.0 entries depend on the item order.
class ItemSink {
public:
    ItemSink(Expression& result, KeyForm form) : result_(result), sum_(result), form_(form) {}
    ItemSink(const ItemSink&) = delete;
    ItemSink& operator=(const ItemSink&) = delete;
    // Applies what is still gathered; call before reading the result.
    void finish() { sum_.flush(); }

    void constant(double bias) { result_.set_offset(result_.offset() + bias); }
    void linear(VarId id, double bias) { sum_.add_linear(id, bias); }
    void quadratic(VarId i, VarId j, double bias) { sum_.add_quadratic(i, j, bias); }
    // A higher-order term under a key already in the sink's form (a term of
    // an operand, taken as it stands).
    void higher_order(std::span<const VarId> key, double bias) {
        if (!result_.higher_order() && is_zero_bias(bias)) return;
        result_.ensure_higher_order().at_sorted(key) += bias;
    }

    // Term u (bias b) times variable v, two factors (two_factor_item).
    void two_factor(VarId u, const VarInfo& u_info, VarId v, const VarInfo& v_info, double bias) {
        poll_.step();
        two_factor_item(*this, u, u_info, v, v_info, bias);
    }
    // The factors of `key` (in the sink's form, possibly empty) followed by
    // `extra`, or of two keys, reduced: zero when a variable meets its
    // partner; else Binary factors once, Spin factors once per odd count,
    // other factors as often as they occur. The item is the reduced list by
    // its length: none a constant, one linear, two quadratic, more
    // higher-order.
    void reduce(const VarInfoTable& info, std::span<const VarId> key, std::initializer_list<VarId> extra, double bias) {
        reduce(info, key, {}, extra, bias);
    }
    void reduce(const VarInfoTable& info, std::span<const VarId> first, std::span<const VarId> second, double bias) {
        reduce(info, first, second, {}, bias);
    }

private:
    void reduce(const VarInfoTable& info, std::span<const VarId> first, std::span<const VarId> second,
                std::initializer_list<VarId> extra, double bias);
    struct Counted {
        VarId id;
        Vtype vtype;
        std::uint64_t count;
    };

    Expression& result_;
    ExpressionSum sum_;
    KeyForm form_;
    std::vector<Counted> counted_;
    // Products of large expressions are long loops: they can be cancelled.
    CancellationPoll poll_;
    std::vector<VarId> reduced_;
};

}  // namespace vexa
