// Powers, and the inversion of binary variables.

#include <limits>
#include <string>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// The most factors one higher-order term of a power may hold.
constexpr std::uint64_t MAX_TERM_FACTORS = std::uint64_t{1} << 20;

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
                // One factor id per power: a bound keeps a typo such as
                // n ** 10**9 from asking for gigabytes.
                if (n > MAX_TERM_FACTORS)
                    throw VexaModelError(ErrorKind::Computation,
                                         "power " + std::to_string(n) + " has too many factors for one term");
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
    const Expression base = e;
    for (std::uint64_t k = 1; k < n; ++k) mul_assign(e, base);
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
