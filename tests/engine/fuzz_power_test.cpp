// Random bases over variables of every type (inverted partners included),
// with terms made by products or written into the stores as they stand,
// biases among them zero, -0.0, huge, tiny, infinite and NaN, and an offset
// or none. Each power up to the eighth must be, bit for bit, the repeated
// products with the base, and must hold no more than the bounds that `pow`
// checks before its first product, the typed ones within the rough ones.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/core/ops_pow_estimate.hpp"
#include "tests/engine/fuzz_scale.hpp"

namespace vexa {
namespace {

// The factors of e's longest term and of all its terms, zero entries
// included.
PowerEstimate held(const Expression& e) {
    PowerEstimate sizes;
    auto term = [&sizes](std::uint64_t factors) {
        sizes.longest_term = std::max(sizes.longest_term, factors);
        sizes.all_factors += factors;
    };
    for (std::size_t k = 0; k < e.linear().size(); ++k) term(1);
    if (e.quadratic())
        for (std::size_t k = 0; k < e.quadratic()->size(); ++k) term(2);
    if (e.higher_order()) e.higher_order()->for_each([&](std::span<const VarId> ids, double) { term(ids.size()); });
    return sizes;
}

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double BIASES[] = {1.0, -1.0, 0.5, 0.0, -0.0, 2.0, 1e300, 1e-200, INF, NaN};

class PowerFuzz {
public:
    explicit PowerFuzz(unsigned seed) : rng_(seed) {}

    Expression base() {
        const Vtype types[] = {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
        env_ = ArcEnv::make_default();
        vars_.clear();
        const std::size_t count = 1 + rng_() % 4;
        for (std::size_t k = 0; k < count; ++k) {
            std::string name = "v";
            name += std::to_string(k);
            vars_.push_back(env_.insert(name, types[rng_() % 4]));
        }
        for (std::size_t k = 0; k < count; ++k)
            if (env_.read()->get(vars_[k].id()).vtype == Vtype::Binary && rng_() % 2 == 0) vars_.push_back(~vars_[k]);

        Expression e(env_, rng_() % 2 == 0 ? 0.0 : bias());
        for (std::uint32_t t = 1 + rng_() % 4; t > 0; --t) {
            Expression term = rng_() % 3 == 0 ? stored_term() : product_term();
            mul_assign(term, bias());
            add_assign(e, term);
        }
        return e;
    }

private:
    double bias() { return BIASES[rng_() % std::size(BIASES)]; }
    const VarRef& var() { return vars_[rng_() % vars_.size()]; }

    // A term of up to four factors as the products reduce it.
    Expression product_term() {
        Expression term(env_, 1.0);
        for (std::uint32_t d = 1 + rng_() % 4; d > 0; --d) term = multiply(term, var());
        return term;
    }

    // A term of up to four factors as written, unreduced.
    Expression stored_term() {
        std::vector<VarId> ids;
        for (std::uint32_t d = 1 + rng_() % 4; d > 0; --d) ids.push_back(var().id());
        Expression term(env_);
        if (ids.size() == 1)
            term.linear_mut().add(ids[0], 1.0);
        else if (ids.size() == 2)
            term.ensure_quadratic().add(ids[0], ids[1], 1.0);
        else
            term.ensure_higher_order().at(ids) = 1.0;
        return term;
    }

    std::mt19937 rng_;
    ArcEnv env_ = ArcEnv::make_default();
    std::vector<VarRef> vars_;
};

TEST(PowerFuzz, PowersAreTheRepeatedProductsWithinTheirBounds) {
    PowerFuzz fuzz(7);
    for (int round = 0; round < 600 * FUZZ_SCALE; ++round) {
        const Expression base = fuzz.base();
        const PowerBounds rough = PowerBounds::rough(base);
        const PowerBounds typed = PowerBounds::typed(base);
        Expression repeated = base;
        for (std::uint64_t n = 2; n <= 8; ++n) {
            SCOPED_TRACE(base.debug() + " ** " + std::to_string(n));
            repeated = multiply(repeated, base);
            ASSERT_TRUE(pow(base, n).identical(repeated));
            const PowerEstimate made = held(repeated);
            const PowerEstimate by_type = typed.power(n);
            const PowerEstimate by_size = rough.power(n);
            ASSERT_LE(made.longest_term, by_type.longest_term);
            ASSERT_LE(made.all_factors, by_type.all_factors);
            ASSERT_LE(by_type.longest_term, by_size.longest_term);
            ASSERT_LE(by_type.all_factors, by_size.all_factors);
            ASSERT_EQ(by_type.longest_term, typed.longest_term(n));
        }
    }
}

}  // namespace
}  // namespace vexa
