// Powers, and the inversion of binary variables.

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// The most factors one higher-order term of a power may hold, and the most
// products a power makes: bounds that keep a typo such as n ** 10**9 from
// asking for gigabytes or hours.
constexpr std::uint64_t MAX_TERM_FACTORS = std::uint64_t{1} << 20;
constexpr std::uint64_t MAX_PRODUCTS = std::uint64_t{1} << 20;

[[noreturn]] void too_many_factors(std::uint64_t n) {
    throw VexaModelError(ErrorKind::Computation, "power " + std::to_string(n) + " has too many factors for one term");
}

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
            if (n > MAX_TERM_FACTORS) too_many_factors(n);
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

// The most factors any term of `e` holds (zero entries included).
std::size_t most_factors(const Expression& e) {
    if (e.higher_order() && !e.higher_order()->empty()) return e.higher_order()->degree();
    if (e.quadratic() && e.quadratic()->size() != 0) return 2;
    return e.linear().empty() ? 0 : 1;
}

// The one term of `e` when e is exactly one term (offset zero, one entry
// over all stores): its factor ids and its bias.
std::optional<std::pair<std::vector<VarId>, double>> single_term(const Expression& e) {
    const std::size_t q = e.quadratic() ? e.quadratic()->size() : 0;
    const std::size_t h = e.higher_order() ? e.higher_order()->size() : 0;
    if (!is_zero_bias(e.offset()) || e.linear().size() + q + h != 1) return std::nullopt;
    if (e.linear().size() == 1) return std::pair{std::vector<VarId>{e.linear().begin()->idx}, e.linear().begin()->bias};
    if (q == 1) {
        const PairTerm& t = *e.quadratic()->begin();
        return std::pair{std::vector<VarId>{t.row(), t.col()}, t.bias};
    }
    const std::span<const VarId> ids = e.higher_order()->ids(0);
    return std::pair{std::vector<VarId>(ids.begin(), ids.end()), e.higher_order()->bias(0)};
}

// Whether the n - 1 products of a one-term base b*T are sure to pass the
// factor bound. The leading item of product j is T^(j+1) with bias b^(j+1)
// (the biases multiplied one product at a time); its Integer and Real factors
// never reduce, so it passes the bound once (j + 1) * m does, m being their
// count in T, unless its bias reaches zero before (it is then skipped and the
// power dies out) or the term meets a partner and vanishes.
bool surely_exceeds_factor_bound(const Expression& base, std::uint64_t n) {
    const auto term = single_term(base);
    if (!term || is_zero_bias(term->second)) return false;
    std::uint64_t m = 0;
    {
        const auto env = base.env().read();
        for (VarId id : term->first) {
            const Variable& v = env->get(id);
            if (v.vtype == Vtype::Integer || v.vtype == Vtype::Real) ++m;
            if (v.partner && std::find(term->first.begin(), term->first.end(), *v.partner) != term->first.end())
                return false;
        }
    }
    if (m == 0) return false;
    // The first product whose leading item has more than the bound.
    const std::uint64_t first_over = MAX_TERM_FACTORS / m;  // (first_over + 1) * m > MAX_TERM_FACTORS
    if (first_over > n - 1) return false;
    double bias = term->second;
    for (std::uint64_t j = 1; j <= first_over; ++j) {
        bias *= term->second;
        if (is_zero_bias(bias)) return false;
    }
    return true;
}

// e to the power n >= 2 by n - 1 products with e, as a new expression. A
// product that gives back, bit for bit, the expression one or two products
// earlier starts a cycle that the remaining products only repeat, so the
// result is read off the cycle.
Expression repeated_product(const Expression& e, std::uint64_t n) {
    if (surely_exceeds_factor_bound(e, n)) too_many_factors(n);
    const std::uint64_t products = n - 1;
    Expression before(e.env());  // the expression two products back, read from the second on
    Expression current = e;
    for (std::uint64_t k = 1; k <= products; ++k) {
        if (k > MAX_PRODUCTS)
            throw VexaModelError(ErrorKind::Computation, "power " + std::to_string(n) + " needs too many products");
        poll_cancellation();
        Expression next = multiply(current, e);
        if (most_factors(next) > MAX_TERM_FACTORS) too_many_factors(n);
        if (next.identical(current)) return next;
        // Period two: products k + 1, k + 2, ... alternate between the
        // expressions of products k - 1 and k.
        if (k >= 2 && next.identical(before)) return (products - k) % 2 == 0 ? next : current;
        before = std::move(current);
        current = std::move(next);
    }
    return current;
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
