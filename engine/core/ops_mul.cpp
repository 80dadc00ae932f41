// Products of expressions, variables and numbers.
//
// A product is built apart from its operands and replaces the left one only
// at the end. Its items are made in a fixed order (see the comments of
// `multiply`): that order decides how sums round and which 0.0 higher-order
// entries arise.

#include <optional>
#include <vector>

#include "engine/core/env_check.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/product_items.hpp"

namespace vexa {
namespace {

// Only stored terms count, not the offset: when either operand of a product is just a number, no
// pairing of terms arises and the environment need not be read.
bool has_terms(const Expression& e) {
    return !e.linear().empty() || (e.quadratic() && e.quadratic()->size() != 0) ||
           (e.higher_order() && !e.higher_order()->empty());
}

// The records of the linear entries, in store order.
std::vector<VarInfo> linear_infos(const Linear& linear, const VarInfoTable& info) {
    // The result lines up with iteration over `linear`, so infos[a] is the record of the a-th term
    // that a loop over the same store visits.
    std::vector<VarInfo> infos;
    infos.reserve(linear.size());
    for (const OneVarTerm& t : linear) infos.push_back(info[t.idx]);
    return infos;
}

// Read when the left operand lacks a quadratic or higher-order store, so the loops below run zero
// times without a presence check.
const Quadratic EMPTY_QUADRATIC;
const HigherOrder EMPTY_HIGHER_ORDER;

}  // namespace

// Builds the product into a fresh result in left's environment and assigns nothing, so both
// operands may be the same object. The environment check comes first, before any store is read.
Expression multiply(const Expression& left, const Expression& right, KeyForm form) {
    require_same_env(left.env(), right.env());
    Expression result(left.env());
    ItemSink sink(result, form);
    const double lo = left.offset();
    const double ro = right.offset();
    const Linear& ll = left.linear();
    const Linear& rl = right.linear();
    const Quadratic& lq = left.quadratic() ? *left.quadratic() : EMPTY_QUADRATIC;
    const HigherOrder& lh = left.higher_order() ? *left.higher_order() : EMPTY_HIGHER_ORDER;

    // Term-by-term pairings read the variable records, once for the product.
    std::optional<VarInfoTable> info;
    // The ids of both operands go into one table, built under a single read of the environment,
    // which is released when this block ends. No table is made when either side has no terms,
    // because then every item below is a plain scaling by an offset.
    if (has_terms(left) && has_terms(right)) {
        std::vector<VarId> ids;
        collect_ids(left, form, ids);
        collect_ids(right, form, ids);
        const auto env = left.env().read();
        info.emplace(*env, std::move(ids));
    }

    // (a) The left times the right's offset.
    sink.constant(lo * ro);
    // Each left term is scaled by the right offset and keeps its own key, so no variable record is
    // needed here.
    for (const OneVarTerm& t : ll) sink.linear(t.idx, t.bias * ro);
    for (const PairTerm& t : lq) sink.quadratic(t.row(), t.col(), t.bias * ro);
    for (std::size_t k = 0; k < lh.size(); ++k) sink.higher_order(lh.ids(k), lh.bias(k) * ro);

    // (b) The left times the right's linear terms.
    for (const OneVarTerm& t : rl) sink.linear(t.idx, t.bias * lo);
    // Pairings of terms need the table; when it exists, both operands have terms.
    if (info && !rl.empty()) {
        const std::vector<VarInfo> l_infos = linear_infos(ll, *info);
        const std::vector<VarInfo> r_infos = linear_infos(rl, *info);
        // a and b walk the records in step with the two loops, so l_infos[a] and r_infos[b] belong
        // to outer and inner.
        std::size_t a = 0;
        for (const OneVarTerm& outer : ll) {
            std::size_t b = 0;
            for (const OneVarTerm& inner : rl) {
                sink.two_factor(inner.idx, r_infos[b], outer.idx, l_infos[a], outer.bias * inner.bias);
                ++b;
            }
            ++a;
        }
        // Right linear terms form the outer loop here, so for each right variable the items come
        // first from the left quadratic pairs and then from its higher-order entries. That fixed
        // order decides how the sums round.
        for (const OneVarTerm& outer : rl) {
            for (const PairTerm& inner : lq)
                sink.reduce(*info, {}, {inner.row(), inner.col(), outer.idx}, outer.bias * inner.bias);
            for (std::size_t k = 0; k < lh.size(); ++k)
                sink.reduce(*info, lh.ids(k), {outer.idx}, outer.bias * lh.bias(k));
        }
    }

    // (c) The left times the right's quadratic terms.
    if (right.quadratic()) {
        const Quadratic& rq = *right.quadratic();
        for (const PairTerm& t : rq) sink.quadratic(t.row(), t.col(), t.bias * lo);
        if (info) {
            for (const OneVarTerm& outer : ll)
                for (const PairTerm& inner : rq)
                    sink.reduce(*info, {}, {inner.row(), inner.col(), outer.idx}, outer.bias * inner.bias);
            for (const PairTerm& outer : lq)
                for (const PairTerm& inner : rq)
                    sink.reduce(*info, {}, {outer.col(), inner.row(), inner.col(), outer.row()},
                                outer.bias * inner.bias);
            for (const PairTerm& outer : rq)
                for (std::size_t k = 0; k < lh.size(); ++k)
                    sink.reduce(*info, lh.ids(k), {outer.col(), outer.row()}, outer.bias * lh.bias(k));
        }
    }

    // (d) The left times the right's higher-order terms.
    if (right.higher_order()) {
        const HigherOrder& rh = *right.higher_order();
        // Right higher-order entries scaled by the left offset keep their keys unchanged, as in
        // (a).
        for (std::size_t k = 0; k < rh.size(); ++k) sink.higher_order(rh.ids(k), rh.bias(k) * lo);
        if (info) {
            for (const OneVarTerm& outer : ll)
                for (std::size_t k = 0; k < rh.size(); ++k)
                    sink.reduce(*info, rh.ids(k), {outer.idx}, outer.bias * rh.bias(k));
            for (const PairTerm& outer : lq)
                for (std::size_t k = 0; k < rh.size(); ++k)
                    sink.reduce(*info, rh.ids(k), {outer.col(), outer.row()}, outer.bias * rh.bias(k));
            for (std::size_t o = 0; o < lh.size(); ++o)
                for (std::size_t k = 0; k < rh.size(); ++k)
                    sink.reduce(*info, rh.ids(k), lh.ids(o), lh.bias(o) * rh.bias(k));
        }
    }
    sink.finish();
    return result;
}

// Keys are plain ids here; the run form is requested only by the power code.
Expression multiply(const Expression& left, const Expression& right) { return multiply(left, right, KeyForm::Ids); }

// The environment check comes before the existence check, matching the order set out for
// operations with a variable operand.
Expression multiply(const Expression& left, const VarRef& v) {
    require_same_env(left.env(), v.env());
    std::vector<VarId> ids;
    collect_ids(left, KeyForm::Ids, ids);
    ids.push_back(v.id());
    std::optional<VarInfoTable> info;
    {
        const auto env = left.env().read();
        // Inside the read block, so the existence check and the table see the same state of the
        // environment.
        env->get(v.id());  // VariableNotExisting for a removed variable
        info.emplace(*env, std::move(ids));
    }
    const VarId vid = v.id();
    const VarInfo& v_info = (*info)[vid];

    Expression result(left.env());
    ItemSink sink(result, KeyForm::Ids);
    // The left offset times v becomes one linear term: an offset of 3.0 gives (v, 3.0).
    sink.linear(vid, left.offset());
    // Each linear term with v goes through two_factor, which receives both variable records, so a
    // repeated Binary or Spin variable can reduce there.
    for (const OneVarTerm& t : left.linear()) sink.two_factor(t.idx, (*info)[t.idx], vid, v_info, t.bias);
    if (left.quadratic())
        for (const PairTerm& t : *left.quadratic()) sink.reduce(*info, {}, {t.row(), t.col(), vid}, t.bias);
    if (left.higher_order()) {
        const HigherOrder& lh = *left.higher_order();
        for (std::size_t k = 0; k < lh.size(); ++k) sink.reduce(*info, lh.ids(k), {vid}, lh.bias(k));
    }
    sink.finish();
    return result;
}

void mul_assign(Expression& e, double n) {
    e.set_offset(e.offset() * n);
    e.linear_mut().scale(n);
    if (e.quadratic()) e.quadratic_mut()->scale(n);
    if (e.higher_order()) e.higher_order_mut()->scale(n);
}

// The product is finished before e is replaced, so a product that throws leaves e as it was.
void mul_assign(Expression& e, const Expression& r) { e = multiply(e, r); }
void mul_assign(Expression& e, const VarRef& v) { e = multiply(e, v); }

Expression operator*(Expression e, double n) {
    mul_assign(e, n);
    return e;
}

Expression operator*(double n, Expression e) {
    mul_assign(e, n);
    return e;
}

Expression operator*(const Expression& a, const Expression& b) { return multiply(a, b); }
Expression operator*(const Expression& e, const VarRef& v) { return multiply(e, v); }
// The expression is always the left argument of multiply, so the result holds e's environment.
Expression operator*(const VarRef& v, const Expression& e) { return multiply(e, v); }

Expression operator*(const VarRef& v, double n) {
    // A removed variable fails before anything is built. mul_assign then scales the single term,
    // so n = 2.5 gives (v, 2.5).
    v.check_living();
    Expression e(v.env());
    e.linear_mut().add(v.id(), 1.0);
    mul_assign(e, n);
    return e;
}

Expression operator*(double n, const VarRef& v) { return v * n; }

Expression operator*(const VarRef& a, const VarRef& b) {
    require_same_env(a.env(), b.env());
    // Both records are read under one lock. get fails for a removed a before b is looked up. A
    // missing partner is stored as has-partner false with id 0.
    VarInfo a_info, b_info;
    {
        const auto env = a.env().read();
        const Variable& a_var = env->get(a.id());
        const Variable& b_var = env->get(b.id());
        a_info = VarInfo{a_var.vtype, a_var.partner.has_value(), a_var.partner.value_or(0)};
        b_info = VarInfo{b_var.vtype, b_var.partner.has_value(), b_var.partner.value_or(0)};
    }
    // The expression of a (offset 0.0) times b: one two-factor item.
    Expression result(a.env());
    ItemSink sink(result, KeyForm::Ids);
    // The product of two variables is a single item with bias 1.0, so two_factor alone decides its
    // form, such as x for a Binary x times itself.
    sink.two_factor(a.id(), a_info, b.id(), b_info, 1.0);
    sink.finish();
    return result;
}

}  // namespace vexa
