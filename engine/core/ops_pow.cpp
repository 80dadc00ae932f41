// Powers, and the inversion of binary variables.

#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/ops_pow_estimate.hpp"
#include "engine/core/ops_pow_term.hpp"
#include "engine/core/product_items.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// The terms that a product multiplies of `e`, its offset among them.
std::uint64_t product_terms(const Expression& e) { return stored_terms(e) + (is_zero_bias(e.offset()) ? 0 : 1); }

// What n - 1 products of the variable with itself give (n >= 1), built at
// once: Binary and InvertedBinary stay the variable, Spin alternates between
// the variable and 1, Integer and Real grow one factor per product.
Expression variable_power(const ArcEnv& env, VarId id, Vtype vtype, std::uint64_t n) {
    Expression e(env);
    switch (vtype) {
    case Vtype::Binary:
    case Vtype::InvertedBinary: e.linear_mut().add(id, 1.0); break;
    case Vtype::Spin:
        if (n % 2 == 1)
            e.linear_mut().add(id, 1.0);
        else
            e.set_offset(1.0);
        break;
    case Vtype::Integer:
    case Vtype::Real:
        if (n == 1) {
            e.linear_mut().add(id, 1.0);
        } else if (n == 2) {
            e.ensure_quadratic().add(id, id, 1.0);
        } else {
            if (n > PowerLimits::TERM_FACTORS) too_many_factors(n);
            const std::vector<VarId> factors(static_cast<std::size_t>(n), id);
            e.ensure_higher_order().at_sorted(factors) += 1.0;
        }
        break;
    }
    return e;
}

// The id of the one variable when `e` is exactly that variable: offset zero,
// the single linear term (v, 1.0), and no other terms.
std::optional<VarId> single_variable(const Expression& e) {
    if (!is_zero_bias(e.offset()) || e.linear().size() != 1) return std::nullopt;
    const OneVarTerm& term = *e.linear().begin();
    if (term.bias != 1.0) return std::nullopt;
    if (e.quadratic() && e.quadratic()->size() != 0) return std::nullopt;
    if (e.higher_order() && !e.higher_order()->empty()) return std::nullopt;
    return term.idx;
}

// Refuses e^n (n >= 2) when its bounds (ops_pow_estimate.hpp) let it hold a
// term of more than PowerLimits::TERM_FACTORS factors or more than
// PowerLimits::FACTORS in all. The rough bounds come first: they read no
// variable types and settle the usual small powers.
void check_power_size(const Expression& e, std::uint64_t n, const PowerBounds& rough) {
    auto within = [](const PowerEstimate& bound) {
        return bound.longest_term <= PowerLimits::TERM_FACTORS && bound.all_factors <= PowerLimits::FACTORS;
    };
    if (within(rough.power(n))) return;
    const PowerEstimate bound = PowerBounds::typed(e).power(n);
    if (within(bound)) return;
    if (bound.longest_term > PowerLimits::TERM_FACTORS) too_many_factors(n);
    too_many_factors_in_all(n);
}

// e with its higher-order keys turned into the other form: runs ([1, 1, 3,
// 2] for 1-3-3) from the store's own form, or back. Entries keep their order
// and their biases bit for bit.
Expression with_keys(Expression e, KeyForm to) {
    if (!e.higher_order()) return e;
    const HigherOrder& from = *e.higher_order();
    HigherOrder keyed = HigherOrder::with_capacity(from.size());
    std::vector<VarId> key;
    for (std::size_t k = 0; k < from.size(); ++k) {
        const std::span<const VarId> ids = from.ids(k);
        key.clear();
        if (to == KeyForm::Runs) {
            for (std::size_t i = 0; i < ids.size();) {
                std::size_t end = i + 1;
                while (end < ids.size() && ids[end] == ids[i]) ++end;
                key.push_back(ids[i]);
                key.push_back(checked_cast<VarId>(end - i));
                i = end;
            }
        } else {
            check(ids.size() % 2 == 0, "a key in run form of odd length");
            for (std::size_t i = 0; i < ids.size(); i += 2) key.insert(key.end(), ids[i + 1], ids[i]);
        }
        keyed.at_sorted(key) = from.bias(k);
    }
    e.higher_order_mut() = std::move(keyed);
    return e;
}

// e to the power n >= 2 by n - 1 products with e, as a new expression. A
// base of one term is followed without multiplying (ops_pow_term.hpp) up to
// a bias that overflows, the products carry on from there. When a term can
// hold more than SHORT_KEY factors, the products hold their higher-order
// keys as runs, so a term of a high power costs its distinct variables
// rather than its factors; shorter keys cost less as they stand. A product
// that gives back, bit for bit, the expression one or two products earlier
// starts a cycle that the remaining products only repeat, so the result is
// read off the cycle.
Expression repeated_product(const Expression& e, std::uint64_t n) {
    constexpr std::uint64_t SHORT_KEY = 16;
    std::optional<OneTermPower> one_term;
    if (OneTermPower::applies(e)) {
        one_term.emplace(e, n);
        if (std::optional<Expression> power = one_term->follow()) return std::move(*power);
    }
    const PowerBounds rough = PowerBounds::rough(e);
    check_power_size(e, n, rough);
    const KeyForm form = rough.longest_term(n) > SHORT_KEY ? KeyForm::Runs : KeyForm::Ids;
    auto in_ids = [form](Expression&& x) {
        return form == KeyForm::Runs ? with_keys(std::move(x), KeyForm::Ids) : std::move(x);
    };
    const std::uint64_t products = n - 1;
    std::optional<Expression> runs;
    if (form == KeyForm::Runs && e.higher_order()) runs = with_keys(e, KeyForm::Runs);
    const Expression& base = runs ? *runs : e;
    ProductRun run = one_term ? one_term->run(base, form) : ProductRun{base, Expression(e.env())};
    const std::uint64_t base_terms = product_terms(base);
    for (std::uint64_t k = run.made + 1; k <= products; ++k) {
        if (k > PowerLimits::PRODUCTS) too_many_products(n);
        if (k > 1) {
            // Divided rather than multiplied: the counts can be large.
            const std::uint64_t terms = product_terms(run.current);
            if (base_terms != 0 && terms > (PowerLimits::TERM_PAIRS - run.pairs) / base_terms) too_many_products(n);
            run.pairs += terms * base_terms;
        }
        poll_cancellation();
        Expression next = multiply(run.current, base, form);
        if (next.identical(run.current)) return in_ids(std::move(next));
        // Period two: products k + 1, k + 2, ... alternate between the
        // expressions of products k - 1 and k.
        if (k >= 2 && next.identical(run.before))
            return in_ids(std::move((products - k) % 2 == 0 ? next : run.current));
        run.before = std::move(run.current);
        run.current = std::move(next);
    }
    return in_ids(std::move(run.current));
}

}  // namespace

void pow_assign(Expression& e, std::uint64_t n) {
    if (n == 0) {
        e = Expression(e.env(), 1.0);
        return;
    }
    if (n == 1) return;
    if (const std::optional<VarId> id = single_variable(e)) {
        const Vtype vtype = e.env().read()->get(*id).vtype;
        e = variable_power(e.env(), *id, vtype, n);
        return;
    }
    e = repeated_product(e, n);
}

Expression pow(const Expression& e, std::uint64_t n) {
    Expression result = e;
    pow_assign(result, n);
    return result;
}

Expression pow(const VarRef& v, std::uint64_t n) {
    const Vtype vtype = v.env().read()->get(v.id()).vtype;  // VariableNotExisting when removed
    if (n == 0) return Expression(v.env(), 1.0);
    return variable_power(v.env(), v.id(), vtype, n);
}

VarRef operator~(const VarRef& v) { return v.env().invert(v); }

}  // namespace vexa
