// Addition, subtraction and negation, and running sums.

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/core/env_check.hpp"
#include "engine/core/ops.hpp"

namespace vexa {
namespace {

void negate_in_place(Expression& e) {
    e.set_offset(-e.offset());
    e.linear_mut().negate();
    if (e.quadratic()) e.quadratic_mut()->negate();
    if (e.higher_order()) e.higher_order_mut()->negate();
}

// The stores of r merged into e; the environment check is done. `R` is
// `const Expression&` (stores that e lacks are copied) or `Expression&&`
// (they are moved). r is not e. e changes all at once or not at all: first
// everything that can fail (the quadratic merge made ready, room in the
// higher-order store, copies of stores e lacks), then the linear add, whose
// own failure leaves its store as it was, and last the steps that cannot fail.
template <class R>
void merge_stores(Expression& e, R&& r) {
    if (!r.quadratic() && !r.higher_order()) {
        e.linear_mut().add(r.linear());
        e.set_offset(r.offset() + e.offset());
        return;
    }
    if (r.linear().empty() && !r.higher_order() && e.quadratic()) {
        e.quadratic_mut()->add(*r.quadratic());
        e.set_offset(r.offset() + e.offset());
        return;
    }
    constexpr bool movable = std::is_rvalue_reference_v<R&&>;
    e.quadratic_mut();  // makes room for the higher stores; none appears yet
    const bool merge_quadratic = r.quadratic() && e.quadratic();
    Quadratic::PreparedAdd quadratic =
        merge_quadratic ? e.quadratic_mut()->prepare_add(*r.quadratic()) : Quadratic::PreparedAdd();
    std::optional<Quadratic> quadratic_copy;
    std::optional<HigherOrder> higher_order_copy;
    if constexpr (!movable)
        if (r.quadratic() && !merge_quadratic) quadratic_copy = *r.quadratic();
    if (r.higher_order()) {
        if (e.higher_order())
            e.higher_order_mut()->reserve_add(*r.higher_order());
        else if constexpr (!movable)
            higher_order_copy = *r.higher_order();
    }
    e.linear_mut().add(r.linear());

    e.set_offset(r.offset() + e.offset());
    if (merge_quadratic) {
        e.quadratic_mut()->commit_add(std::move(quadratic), *r.quadratic());
    } else if (r.quadratic()) {
        if constexpr (movable)
            e.quadratic_mut() = std::move(r.quadratic_mut());
        else
            e.quadratic_mut() = std::move(quadratic_copy);
    }
    if (r.higher_order()) {
        if (e.higher_order())
            e.higher_order_mut()->add(*r.higher_order());
        else if constexpr (movable)
            e.higher_order_mut() = std::move(r.higher_order_mut());
        else
            e.higher_order_mut() = std::move(higher_order_copy);
    }
}

// Checks v against e's environment and for existence, in that order.
void check_var_operand(const Expression& e, const VarRef& v) {
    require_same_env(e.env(), v.env());
    v.check_living();
}

// A new expression in v's environment holding the term (v, 1.0); v must
// have been checked.
Expression expression_of(const VarRef& v) {
    Expression e(v.env());
    e.linear_mut().add(v.id(), 1.0);
    return e;
}

}  // namespace

void add_assign(Expression& e, double n) { e.set_offset(n + e.offset()); }
void sub_assign(Expression& e, double n) { e.set_offset(e.offset() - n); }

void add_assign(Expression& e, const Expression& r) {
    require_same_env(e.env(), r.env());
    if (&e == &r) {
        const Expression copy = r;
        merge_stores(e, copy);
        return;
    }
    merge_stores(e, r);
}

void add_assign(Expression& e, Expression&& r) {
    require_same_env(e.env(), r.env());
    if (&e == &r) {
        const Expression copy = r;
        merge_stores(e, copy);
        return;
    }
    merge_stores(e, std::move(r));
}

void sub_assign(Expression& e, const Expression& r) {
    require_same_env(e.env(), r.env());
    Expression negated = r;
    negate_in_place(negated);
    merge_stores(e, std::move(negated));
}

void sub_assign(Expression& e, Expression&& r) {
    require_same_env(e.env(), r.env());
    if (&e == &r) {
        sub_assign(e, static_cast<const Expression&>(r));
        return;
    }
    negate_in_place(r);
    merge_stores(e, std::move(r));
}

void add_assign(Expression& e, const VarRef& v) {
    check_var_operand(e, v);
    e.linear_mut().add(v.id(), 1.0);
}

void sub_assign(Expression& e, const VarRef& v) {
    check_var_operand(e, v);
    e.linear_mut().add(v.id(), -1.0);
}

Expression operator-(Expression e) {
    negate_in_place(e);
    return e;
}

Expression operator-(const VarRef& v) {
    v.check_living();
    Expression e(v.env());
    e.linear_mut().add(v.id(), -1.0);
    return e;
}

Expression operator+(Expression e, double n) {
    add_assign(e, n);
    return e;
}

Expression operator+(double n, Expression e) {
    add_assign(e, n);
    return e;
}

Expression operator-(Expression e, double n) {
    sub_assign(e, n);
    return e;
}

Expression operator-(double n, Expression e) {
    negate_in_place(e);
    add_assign(e, n);
    return e;
}

Expression operator+(Expression e, const Expression& r) {
    add_assign(e, r);
    return e;
}

Expression operator-(Expression e, const Expression& r) {
    sub_assign(e, r);
    return e;
}

Expression operator+(Expression e, const VarRef& v) {
    add_assign(e, v);
    return e;
}

Expression operator+(const VarRef& v, Expression e) {
    add_assign(e, v);
    return e;
}

Expression operator-(Expression e, const VarRef& v) {
    sub_assign(e, v);
    return e;
}

Expression operator-(const VarRef& v, Expression e) {
    check_var_operand(e, v);
    negate_in_place(e);
    e.linear_mut().add(v.id(), 1.0);
    return e;
}

Expression operator+(const VarRef& v, double n) {
    v.check_living();
    Expression e = expression_of(v);
    add_assign(e, n);
    return e;
}

Expression operator-(const VarRef& v, double n) {
    v.check_living();
    Expression e = expression_of(v);
    sub_assign(e, n);
    return e;
}

Expression operator+(const VarRef& a, const VarRef& b) {
    require_same_env(a.env(), b.env());
    require_living(a.env(), {a.id(), b.id()});
    Expression e = expression_of(a);
    e.linear_mut().add(b.id(), 1.0);
    return e;
}

Expression operator-(const VarRef& a, const VarRef& b) {
    require_same_env(a.env(), b.env());
    require_living(a.env(), {a.id(), b.id()});
    Expression e = expression_of(a);
    e.linear_mut().add(b.id(), -1.0);
    return e;
}

namespace {

// The linear terms and quadratic pairs that e holds.
std::size_t linear_and_pairs(const Expression& e) {
    return e.linear().size() + (e.quadratic() ? e.quadratic()->size() : 0);
}

}  // namespace

// What add_assign does with e's linear terms and pairs when the target holds
// a quadratic store (or will, once its waiting pairs go in): it adds each one
// whose bias is not zero. In other cases add_assign itself runs. So does it
// for an e at least as large as the target and what waits: then merging e
// costs about what copying its terms to wait would.
bool ExpressionSum::can_wait(const Expression& e) const {
    return !e.higher_order() && (!e.quadratic() || target_.quadratic() || !pairs_.empty()) && &e != &target_ &&
           same_env(target_.env(), e.env()) &&
           linear_and_pairs(e) < linear_and_pairs(target_) + linear_.size() + pairs_.size();
}

void ExpressionSum::add_waiting(const Expression& e) {
    e.linear().terms().for_each([this](const OneVarTerm& t) { add_linear(t.idx, t.bias); });
    if (e.quadratic())
        e.quadratic()->pairs().for_each([this](const PairTerm& t) { add_quadratic(t.row(), t.col(), t.bias); });
    target_.set_offset(e.offset() + target_.offset());
}

template <class E>
void ExpressionSum::add_any(E&& e) {
    if (can_wait(e)) {
        add_waiting(e);
        return;
    }
    // What waits goes in first, so each variable's and each pair's terms
    // are still summed in the order they came.
    flush();
    add_assign(target_, std::forward<E>(e));
    set_limits();
}

void ExpressionSum::add(const Expression& e) { add_any(e); }
void ExpressionSum::add(Expression&& e) { add_any(std::move(e)); }

void ExpressionSum::add_scaled(std::span<const OneVarTerm> terms, double offset, double scale) {
    // e * scale empties the linear store for a zero scale, else scales each
    // bias.
    if (!is_zero_bias(scale))
        for (const OneVarTerm& t : terms) add_linear(t.idx, t.bias * scale);
    target_.set_offset(offset * scale + target_.offset());
}

void ExpressionSum::flush_linear() {
    if (linear_.empty()) return;
    target_.linear_mut().add_items(std::move(linear_));
    linear_.clear();
    set_limits();
}

void ExpressionSum::flush_quadratic() {
    if (pairs_.empty()) return;
    // Only pairs that are not zero wait, so the store is attached exactly
    // when one of them would have attached it.
    target_.ensure_quadratic().add_items(std::move(pairs_));
    pairs_.clear();
    set_limits();
}

void ExpressionSum::set_limits() {
    linear_limit_ = std::max(BATCH_FLOOR, target_.linear().size());
    pairs_limit_ = std::max(BATCH_FLOOR, target_.quadratic() ? target_.quadratic()->size() : 0);
}

}  // namespace vexa
