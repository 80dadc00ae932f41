/*
 * Substitutes expressions for variables by walking each term of the input once. A term without a
 * replaced variable is copied into the result. A term with one is rebuilt as the product of its
 * factors, scaled by its bias, and fed to an ExpressionSum that is flushed into the result at the
 * end. Replacements holds many replacements by id, with linear-only ones also copied into one flat
 * term list. substitute_keeps tells when a single substitution would give its input back
 * unchanged.
 */
#include "engine/core/substitute.hpp"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "engine/core/env_check.hpp"
#include "engine/core/ops.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

Expression substitute(const Expression& e, const VarRef& target, const Expression& replacement) {
    require_same_env(e.env(), target.env());
    require_same_env(e.env(), replacement.env());
    target.check_living();

    const VarId t = target.id();
    const ArcEnv& env = e.env();
    Expression result(env);
    ExpressionSum sum(result);
    // Each linear term of e gives one term to wait, or the replacement's.
    sum.reserve_linear(e.linear().size());
    // The replacement times a number, added to the result.
    auto add_scaled = [&sum](Expression product, double bias) {
        mul_assign(product, bias);
        sum.add(std::move(product));
    };
    // A replacement of linear terms in one piece is added scaled without
    // being copied.
    std::optional<std::span<const OneVarTerm>> flat;
    // `flat` is set only when the replacement has linear terms alone and they lie in one
    // contiguous span; any other replacement goes through the multiplying path.
    if (!replacement.quadratic() && !replacement.higher_order()) flat = replacement.linear().terms().contiguous();

    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        switch (ids.size()) {
        // The result's offset starts at 0.0, so an offset of -0.0 in `e` comes out as +0.0.
        case 0: result.set_offset(bias + result.offset()); return;
        case 1:
            if (ids[0] != t)
                sum.add_linear(ids[0], bias);
            else if (flat)
                sum.add_scaled(*flat, replacement.offset(), bias);
            else
                add_scaled(replacement, bias);
            return;
        case 2: {
            const VarId p = ids[0];
            const VarId q = ids[1];
            // A square of the target becomes the replacement squared, and a pair with one target
            // factor becomes the replacement times the other variable.
            if (p == t && q == t)
                add_scaled(multiply(replacement, replacement), bias);
            else if (p == t)
                add_scaled(multiply(replacement, VarRef(env, q)), bias);
            else if (q == t)
                add_scaled(multiply(replacement, VarRef(env, p)), bias);
            else
                sum.add_quadratic(p, q, bias);
            return;
        }
        default: {
            // A term without the target keeps its sorted ids and goes straight into the
            // higher-order store.
            if (std::find(ids.begin(), ids.end(), t) == ids.end()) {
                result.ensure_higher_order().at_sorted(ids) += bias;
                return;
            }
            // Adding 0.0 turns a bias of -0.0 into +0.0 before the factors are multiplied into it.
            Expression product(env, bias + 0.0);
            for (VarId id : ids) {
                if (id == t)
                    mul_assign(product, replacement);
                else
                    mul_assign(product, VarRef(env, id));
            }
            sum.add(std::move(product));
        }
        }
    });
    // Terms held in `sum` reach the result only on flush, so the flush must come before the
    // return.
    sum.flush();
    return result;
}

bool substitute_keeps(const Expression& e, VarId target) {
    // A kept side has every entry read, so the walks do not stop early.
    bool kept = true;
    e.linear().terms().for_each([&](const OneVarTerm& t) { kept = kept && t.idx != target && !is_zero_bias(t.bias); });
    if (const std::optional<Quadratic>& quadratic = e.quadratic()) {
        // A quadratic store that is present but has no pairs, or that has an empty row, would not
        // come back the same from the walk.
        kept = kept && quadratic->has_pairs() && quadratic->empty_row_count() == 0;
        quadratic->pairs().for_each(
            [&](const PairTerm& t) { kept = kept && t.row() != target && t.col() != target && !is_zero_bias(t.bias); });
    }
    if (const std::optional<HigherOrder>& higher_order = e.higher_order()) {
        kept = kept && !higher_order->empty();
        higher_order->for_each([&](std::span<const VarId> ids, double bias) {
            kept = kept && !is_zero_bias(bias) && std::find(ids.begin(), ids.end(), target) == ids.end();
        });
    }
    // The walk starts the offset at 0.0 and adds a non-zero one to it.
    return kept && !(is_zero_bias(e.offset()) && std::signbit(e.offset()));
}

namespace {

// Room for `extra` more entries, grown geometrically.
template <class T>
void make_room(std::vector<T>& v, std::size_t extra = 1) {
    const std::size_t needed = v.size() + extra;
    // Capacity doubles: at capacity 4 and size 4, one more entry reserves 8, so repeated single
    // adds stay amortised constant.
    if (v.capacity() < needed) v.reserve(std::max(needed, 2 * v.capacity()));
}

}  // namespace

void Replacements::add(VarId target, Expression replacement) {
    // The first replacement sets the environment, and every later one is checked against it.
    if (!empty()) require_same_env(env(), replacement.env());
    const bool flat = !replacement.quadratic() && !replacement.higher_order();
    const std::size_t start = flat_terms_.size();
    const std::size_t count = flat ? replacement.linear().size() : 0;
    // NONE marks an empty slot or a replacement with products, so no index or count may reach it,
    // and start + count must fit in uint32.
    check(expressions_.size() < NONE && count < NONE && start <= NONE - count, "more replacements than slot positions");
    // Every step that may fail comes before the first change.
    if (target >= slots_.size()) slots_.resize(std::size_t{target} + 1);
    check(slots_[target].expression == NONE, "a variable replaced twice");
    // Reserving here means the push_backs below fit in existing capacity.
    make_room(targets_);
    make_room(expressions_);
    if (flat) make_room(flat_terms_, count);

    // The index is the size before the push_back, which is the place the replacement then takes.
    slots_[target].expression = static_cast<std::uint32_t>(expressions_.size());
    targets_.push_back(target);
    if (flat) {
        slots_[target].flat = {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(count),
                               replacement.offset()};
        for (const OneVarTerm& t : replacement.linear()) flat_terms_.push_back(t);
    }
    expressions_.push_back(std::move(replacement));
}

// Moving a replacement into reserved room in expressions_ therefore cannot throw.
static_assert(std::is_nothrow_move_constructible_v<Expression>);

const ArcEnv& Replacements::env() const {
    check(!expressions_.empty(), "the environment of no replacements");
    return expressions_.front().env();
}

Expression substitute(const Expression& e, const Replacements& replacements) {
    // One check covers every replacement, because add keeps them all in one environment.
    if (!replacements.empty()) require_same_env(e.env(), replacements.env());

    const ArcEnv& env = e.env();
    Expression result(env);
    ExpressionSum sum(result);
    sum.reserve_linear(e.linear().size());
    auto add_scaled = [&sum](Expression product, double bias) {
        mul_assign(product, bias);
        sum.add(std::move(product));
    };

    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        switch (ids.size()) {
        case 0: result.set_offset(bias + result.offset()); return;
        case 1:
            // A linear-only replacement is read from the shared flat list; only one with products
            // is read through its stored expression.
            if (const std::optional<Replacements::Flat> flat = replacements.find_flat(ids[0]))
                sum.add_scaled(flat->terms, flat->offset, bias);
            else if (const Expression* replacement = replacements.find(ids[0]))
                add_scaled(*replacement, bias);
            else
                sum.add_linear(ids[0], bias);
            return;
        case 2: {
            const VarId p = ids[0];
            const VarId q = ids[1];
            // Each factor is looked up once, and replacements are used as stored, never
            // substituted into each other.
            const Expression* rp = replacements.find(p);
            const Expression* rq = replacements.find(q);
            if (!rp && !rq)
                sum.add_quadratic(p, q, bias);
            else if (rp && rq)
                add_scaled(multiply(*rp, *rq), bias);
            else if (rp)
                add_scaled(multiply(*rp, VarRef(env, q)), bias);
            else
                add_scaled(multiply(*rq, VarRef(env, p)), bias);
            return;
        }
        default: {
            bool touched = false;
            for (VarId id : ids) touched = touched || replacements.find(id) != nullptr;
            if (!touched) {
                result.ensure_higher_order().at_sorted(ids) += bias;
                return;
            }
            Expression product(env, bias + 0.0);
            for (VarId id : ids) {
                if (const Expression* replacement = replacements.find(id))
                    mul_assign(product, *replacement);
                else
                    mul_assign(product, VarRef(env, id));
            }
            sum.add(std::move(product));
        }
        }
    });
    sum.flush();
    return result;
}

}  // namespace vexa
