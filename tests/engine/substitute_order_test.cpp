// Substitution and running sums give, bit for bit, what adding one item at a
// time gives, over random expressions: short and long (past a chunk of the
// term store), with terms that round differently in another order, zero
// entries, a -0.0 offset and NaN, so that every way a sum takes (waiting,
// going in at once, into an empty store) meets every kind of term.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

constexpr std::size_t VARIABLES = 1200;
constexpr std::size_t LINEAR_SIZES[] = {0, 1, 2, 5, 40, 300, 700};

class OneAtATime : public ::testing::Test {
protected:
    OneAtATime() {
        for (std::size_t i = 0; i < VARIABLES; ++i)
            vars.push_back(env.insert(testing_support::numbered("v", i), Vtype::Real));
    }

    double bias() {
        // Large and small magnitudes, so that sums round by their order.
        static constexpr double biases[] = {1.0,   -1.0,  0x1p53, -0x1p53,
                                            1e-16, 0.1,   3.0,    -0.0,
                                            0.0,   1e300, -7.5,   std::numeric_limits<double>::quiet_NaN()};
        return biases[random() % std::size(biases)];
    }
    VarId id() { return static_cast<VarId>(random() % VARIABLES); }
    std::size_t pick(std::size_t n) { return random() % n; }

    // A random expression; `pairs` and `higher` bound its other stores.
    Expression expression(std::size_t linear, std::size_t pairs, std::size_t higher) {
        Expression e(env);
        for (std::size_t k = 0; k < linear; ++k) {
            if (pick(8) == 0)
                e.linear_mut().at(id()) = 0.0;  // a zero entry stays
            else
                e.linear_mut().add(id(), bias());
        }
        for (std::size_t k = pick(pairs + 1); k > 0; --k) e.ensure_quadratic().add(id(), id(), bias());
        for (std::size_t k = pick(higher + 1); k > 0; --k) {
            std::vector<VarId> ids{id(), id(), id()};
            std::sort(ids.begin(), ids.end());
            e.ensure_higher_order().at_sorted(ids) += bias();
        }
        e.set_offset(bias());
        return e;
    }
    Expression expression() { return expression(LINEAR_SIZES[pick(std::size(LINEAR_SIZES))], 30, 2); }

    // `substitute` with each item of e added to the result on its own, the
    // replaced ones as the products that substitution forms.
    Expression substituted(const Expression& e, const VarRef& target, const Expression& replacement) {
        Expression result(env);
        auto add_scaled = [&result](Expression product, double scale) {
            mul_assign(product, scale);
            add_assign(result, product);
        };
        const VarId t = target.id();
        e.for_each_item([&](std::span<const VarId> ids, double b) {
            const bool touched = std::find(ids.begin(), ids.end(), t) != ids.end();
            if (ids.size() == 0) {
                result.set_offset(b + result.offset());
            } else if (ids.size() == 1) {
                if (touched)
                    add_scaled(replacement, b);
                else
                    result.linear_mut().add(ids[0], b);
            } else if (ids.size() == 2) {
                if (!touched)
                    result.ensure_quadratic().add(ids[0], ids[1], b);
                else if (ids[0] == ids[1])
                    add_scaled(multiply(replacement, replacement), b);
                else
                    add_scaled(multiply(replacement, VarRef(env, ids[0] == t ? ids[1] : ids[0])), b);
            } else if (!touched) {
                result.ensure_higher_order().at_sorted(ids) += b;
            } else {
                Expression product(env, b + 0.0);
                for (VarId factor : ids) {
                    if (factor == t)
                        mul_assign(product, replacement);
                    else
                        mul_assign(product, VarRef(env, factor));
                }
                add_assign(result, product);
            }
        });
        return result;
    }

    // Every entry of e's stores as (ids, bias), store by store, each store
    // after a mark of its presence (and the quadratic one's count of rows
    // without neighbours).
    struct Entry {
        std::vector<VarId> ids;
        double bias;
    };
    static std::vector<Entry> entries(const Expression& e) {
        std::vector<Entry> out{{{}, e.offset()}};
        e.linear().terms().for_each([&](const OneVarTerm& t) { out.push_back({{t.idx}, t.bias}); });
        const std::optional<Quadratic>& quadratic = e.quadratic();
        out.push_back({{}, quadratic ? 1.0 + double(quadratic->empty_row_count()) : 0.0});
        if (quadratic)
            quadratic->pairs().for_each([&](const PairTerm& t) { out.push_back({{t.row(), t.col()}, t.bias}); });
        const std::optional<HigherOrder>& higher_order = e.higher_order();
        out.push_back({{}, higher_order ? 1.0 : 0.0});
        if (higher_order)
            higher_order->for_each(
                [&](std::span<const VarId> ids, double bias) { out.push_back({{ids.begin(), ids.end()}, bias}); });
        return out;
    }
    // Bit for bit, except that NaNs are alike: which NaN a sum of two NaNs
    // gives is up to the compiler, which may swap the operands of `+`.
    static void expect_same(const Expression& got, const Expression& want, int round) {
        const std::vector<Entry> a = entries(got), b = entries(want);
        ASSERT_EQ(a.size(), b.size()) << "round " << round;
        for (std::size_t k = 0; k < a.size(); ++k) {
            const bool same_bits = std::bit_cast<std::uint64_t>(a[k].bias) == std::bit_cast<std::uint64_t>(b[k].bias);
            EXPECT_TRUE(a[k].ids == b[k].ids && (same_bits || (std::isnan(a[k].bias) && std::isnan(b[k].bias))))
                << "round " << round << ", entry " << k << ": " << a[k].bias << " vs " << b[k].bias;
        }
    }

    ArcEnv env = ArcEnv::make_default();
    std::vector<VarRef> vars;
    std::mt19937_64 random{35};
};

TEST_F(OneAtATime, Substitution) {
    for (int round = 0; round < 150; ++round) {
        const VarRef target = vars[id()];
        // A long replacement meets the target once per term: no squares of
        // it, no pairs of the target with itself.
        Expression replacement = expression();
        const bool long_replacement = replacement.linear().size() > 5;
        Expression e = expression(LINEAR_SIZES[pick(std::size(LINEAR_SIZES))], long_replacement ? 0 : 30,
                                  long_replacement ? 0 : 2);
        if (pick(2) == 0) e.linear_mut().add(target.id(), bias());
        if (pick(3) == 0) {
            const VarId other = static_cast<VarId>((target.id() + 1 + pick(VARIABLES - 1)) % VARIABLES);
            e.ensure_quadratic().add(target.id(), other, bias());
        }
        const Expression want = substituted(e, target, replacement);
        expect_same(substitute(e, target, replacement), want, round);

        if (!replacement.contains(target)) {
            Replacements one;
            one.add(target.id(), replacement);
            expect_same(substitute(e, one), want, round);
        }
    }
}

// The model keeps the sides that substituting gives back and rebuilds the
// others: either way each side is what substituting it alone gives.
TEST_F(OneAtATime, ModelSubstitution) {
    for (int round = 0; round < 20; ++round) {
        Model model(std::nullopt, Sense::Min, env);
        const VarRef target = model.add_var(testing_support::numbered("t", round), Vtype::Real);
        const Expression replacement = expression(LINEAR_SIZES[pick(std::size(LINEAR_SIZES))], 0, 0);
        for (int side = 0; side < 30; ++side) {
            Expression lhs = expression(LINEAR_SIZES[pick(5)], 3, 1);
            if (pick(4) != 0) lhs.linear_mut().add(target.id(), bias());
            model.add_constraint(Constraint(std::move(lhs), Comparator::Le, 1.0), std::nullopt);
        }
        std::vector<Expression> want;
        for (const auto& entry : model.constraints())
            want.push_back(substituted(entry.constraint.lhs(), target, replacement));
        model.substitute(target, replacement);
        std::size_t side = 0;
        for (const auto& entry : model.constraints()) expect_same(entry.constraint.lhs(), want[side++], round);
    }
}

// Expressions and terms of every size into one running sum, against
// add_assign and the stores' own adding one at a time.
TEST_F(OneAtATime, RunningSum) {
    for (int round = 0; round < 40; ++round) {
        Expression summed(env), want(env);
        if (pick(2) == 0) {
            summed = expression();
            want = summed;
        }
        ExpressionSum sum(summed);
        for (int step = 0; step < 30; ++step) {
            switch (pick(6)) {
            case 0: {
                const VarId i = id();
                const double b = bias();
                sum.add_linear(i, b);
                want.linear_mut().add(i, b);
                break;
            }
            case 1: {
                const VarId i = id(), j = id();
                const double b = bias();
                sum.add_quadratic(i, j, b);
                if (b != 0.0) want.ensure_quadratic().add(i, j, b);
                break;
            }
            case 2: {
                const Expression flat = expression(LINEAR_SIZES[pick(std::size(LINEAR_SIZES))], 0, 0);
                const std::vector<OneVarTerm> terms(flat.linear().begin(), flat.linear().end());
                const double scale = bias();
                sum.add_scaled(terms, flat.offset(), scale);
                add_assign(want, flat * scale);
                break;
            }
            default: {
                const Expression e =
                    expression(LINEAR_SIZES[pick(std::size(LINEAR_SIZES))], pick(3) * 300, pick(6) == 0 ? 1 : 0);
                add_assign(want, e);
                if (pick(2) == 0)
                    sum.add(e);
                else
                    sum.add(Expression(e));
            }
            }
        }
        sum.flush();
        expect_same(summed, want, round);
    }
}

}  // namespace
}  // namespace vexa
