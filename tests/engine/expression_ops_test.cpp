/*
 * Tests for arithmetic on expressions: sums, running sums, products, powers, inversion,
 * evaluation, substitution and separation. Each test builds variables in the fixture's own
 * environment and checks both the numbers and the exact entries left behind, including zero-bias
 * entries. It also checks the signs of zeros. Failing calls are checked through `kind_of`, which
 * turns a thrown `VexaModelError` into its kind. Several tests also check that a refused call
 * leaves the receiver unchanged.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/separate.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

// NaN and infinity are fed in as biases to show that non-finite values are stored and carried
// through, not filtered.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Returns the kind of the `VexaModelError` that `operation` throws. If nothing is thrown it
// records a failure and returns `Internal`, so the caller's comparison fails as well. Other
// exception types, such as `LockConflict`, are not caught here.
ErrorKind kind_of(auto&& operation) {
    try {
        operation();
    } catch (const VexaModelError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no error";
    return ErrorKind::Internal;
}

class ExprOps : public ::testing::Test {
protected:
    // Inserts into the fixture's environment; variables are Real unless a type is given.
    VarRef add(const char* name, Vtype vtype = Vtype::Real) { return env.insert(name, vtype); }
    // Bit-for-bit identity: eq plus the signs of zeros in the offset.
    static void expect_same(const Expression& a, const Expression& b) {
        EXPECT_TRUE(a.eq(b)) << a.debug() << "\n" << b.debug();
        EXPECT_EQ(std::signbit(a.offset()), std::signbit(b.offset()));
        // The debug text also differs on things `eq` and the zero-sign check may not cover, so all
        // three must agree.
        EXPECT_EQ(a.debug(), b.debug());
    }
    // Counts stored entries across all three stores, zero-bias entries included; an absent store
    // counts as 0.
    static std::size_t terms(const Expression& e) {
        return e.linear().size() + (e.quadratic() ? e.quadratic()->size() : 0) +
               (e.higher_order() ? e.higher_order()->size() : 0);
    }

    // A fresh default environment for each test, so variable ids start anew in every test.
    ArcEnv env = ArcEnv::make_default();
};

TEST_F(ExprOps, SumsKeepCancelledEntries) {
    const VarRef x = add("x", Vtype::Binary);
    EXPECT_EQ((x + x).linear(x.id()), 2.0);
    // Subtraction keeps x as an entry with bias 0.0 rather than removing it.
    const Expression d = x - x;
    EXPECT_EQ(d.linear().size(), 1u);
    EXPECT_EQ(d.linear(x.id()), 0.0);
    EXPECT_EQ(d.offset(), 0.0);

    const VarRef y = add("y"), z = add("z");
    // One linear, one quadratic and one higher-order entry, plus an offset of 5.
    Expression e = x * 2.0 + x * y * 3.0 + x * y * z * 4.0 + 5.0;
    const Expression copy = e;
    // Subtracting an exact copy zeroes every bias but keeps all three entries, while the copy
    // itself stays at three entries.
    sub_assign(e, copy);
    EXPECT_EQ(terms(e), 3u);
    EXPECT_TRUE(e.linear().is_zero() && e.quadratic()->is_zero() && e.higher_order()->is_zero());
    EXPECT_EQ(e.offset(), 0.0);
    EXPECT_EQ(terms(copy), 3u);
}

TEST_F(ExprOps, StoresAreAttachedAsTheyAre) {
    const VarRef x = add("x"), y = add("y");
    Expression zero_quad = Expression::from_var(x);
    // `at` creates the (x, y) entry without setting a bias, so the store holds one zero entry.
    zero_quad.ensure_quadratic().at(x.id(), y.id());
    Expression plain = Expression::from_var(y);
    Expression a = zero_quad;
    add_assign(a, plain);
    EXPECT_TRUE(a.quadratic().has_value());
    // Adding into an expression with no quadratic store attaches the other's store as it is, zero
    // entry included.
    add_assign(plain, zero_quad);
    ASSERT_TRUE(plain.quadratic().has_value());
    EXPECT_EQ(plain.quadratic()->size(), 1u);
}

// A running sum gives, bit for bit, what the additions one at a time give,
// whether an addition waits or runs at once.
TEST_F(ExprOps, ARunningSumAddsAsOneAtATime) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    Expression flat = x * 0.5 - y + 2.0;
    // z gets an infinite bias, so scaling by 0.0 below yields NaN for it on both sides.
    flat.linear_mut().add(z.id(), INF);
    // The terms are taken once so `add_scaled` gets the same raw list that `flat * scale` scales.
    const std::vector<OneVarTerm> flat_terms(flat.linear().begin(), flat.linear().end());
    Expression one_by_one(env), summed(env);
    // Additions through `sum` land in `summed`, but some may wait until `flush`; only after it is
    // the comparison made.
    ExpressionSum sum(summed);
    // Applies one part to both targets so that any difference comes from `ExpressionSum` alone.
    auto both = [&](const Expression& part) {
        add_assign(one_by_one, part);
        sum.add(part);
    };
    auto scaled = [&](double scale) {
        add_assign(one_by_one, flat * scale);
        sum.add_scaled(flat_terms, flat.offset(), scale);
    };
    both(x * 1e-16 - y * 0.0 + 1e-300);  // into an empty target: at once
    both(x * 1e-16);
    // Zero scale: INF * 0.0 gives NaN and the other biases become ±0.0, and both paths must match
    // bit for bit.
    scaled(0.0);
    scaled(-3.0);
    both(x * -0.5);  // smaller than the target and what waits: waits
    // A zero pair where the target has no quadratic store: the store is
    // copied whole, its zero entry too.
    both(y * z * 2.0 - y * z * 2.0 + x * 1e-300);
    one_by_one.linear_mut().add(z.id(), NaN);
    sum.add_linear(z.id(), NaN);
    one_by_one.ensure_quadratic().add(z.id(), x.id(), 0.25);
    sum.add_quadratic(z.id(), x.id(), 0.25);
    // Doubling through self-addition; `sum.add(summed)` must count what still waits in the sum,
    // not just what has reached `summed`.
    add_assign(one_by_one, one_by_one);
    sum.add(summed);
    both(x * y * 3.0 - z * z * 1e300 + 1.0);  // pairs into the store: wait
    both(x * y * z * 2.0 + x);                // higher-order: at once, after what waits
    both(Expression(env, -0.0) - x * 0.5 + z * x * -0.25);
    const ArcEnv other = ArcEnv::make_default();
    // An expression from another environment is refused, and the final identity check shows it
    // left nothing behind.
    EXPECT_EQ(kind_of([&] { sum.add(Expression(other, 1.0)); }), ErrorKind::DifferentEnvironments);
    sum.flush();
    // `identical` is the strict check here, so every bias, zero sign and store must agree.
    EXPECT_TRUE(summed.identical(one_by_one)) << summed.debug() << "\n" << one_by_one.debug();
}

TEST_F(ExprOps, EnvironmentsAndRemovedVariables) {
    const VarRef x = add("x"), y = add("y");
    const Expression e = x + 1.0;
    // `Expression::constant` carries an environment of its own, so mixing it with `e` is refused.
    EXPECT_EQ(kind_of([&] { return Expression::constant(3.0) + e; }), ErrorKind::DifferentEnvironments);
    // A plain double needs no environment and simply adds to the offset, 1 + 3 = 4.
    EXPECT_EQ((3.0 + e).offset(), 4.0);
    // The clone has the same names but is a different environment, so its variables count as
    // foreign.
    ArcEnv clone = env.deep_clone();
    EXPECT_EQ(kind_of([&] { return e * Expression::from_var(clone.lookup("x")); }), ErrorKind::DifferentEnvironments);
    EXPECT_EQ(kind_of([&] { return x * clone.lookup("y"); }), ErrorKind::DifferentEnvironments);

    env.remove(y);
    Expression target = e;
    const std::string before = target.debug();
    EXPECT_EQ(kind_of([&] { add_assign(target, y); }), ErrorKind::VariableNotExisting);
    EXPECT_EQ(kind_of([&] { mul_assign(target, y); }), ErrorKind::VariableNotExisting);
    EXPECT_EQ(kind_of([&] { return y * 2.0; }), ErrorKind::VariableNotExisting);
    // Even a power of 0, whose value would be 1, first checks that the variable still exists.
    EXPECT_EQ(kind_of([&] { return pow(y, 0); }), ErrorKind::VariableNotExisting);
    // The environment check comes before the existence check.
    EXPECT_EQ(kind_of([&] {
                  add_assign(target, clone.lookup("x"));
                  mul_assign(target, y);
              }),
              ErrorKind::DifferentEnvironments);
    // All the refused calls above left `target` unchanged.
    EXPECT_EQ(target.debug(), before);
    try {
        add_assign(target, y);
    } catch (const VexaModelError& error) {
        // The message names the removed variable by its numeric id.
        EXPECT_EQ(error.display(), "variable does not exist: " + std::to_string(y.id()));
    }
}

// A writer holding the environment makes every operation that reads it fail
// at once, before the receiver changes.
TEST_F(ExprOps, AWrittenEnvironmentRefusesReadsWithoutWaiting) {
    const VarRef x = add("x"), y = add("y");
    Expression e = x + 1.0;
    const std::string before = e.debug();
    {
        // The write guard lives until the block ends; reads of the environment made meanwhile
        // throw `LockConflict` and do not wait.
        auto writing = env.write();
        EXPECT_THROW(add_assign(e, y), LockConflict);
        EXPECT_THROW(mul_assign(e, e), LockConflict);
        EXPECT_THROW(e.num_vars(), LockConflict);
        add_assign(e, 2.0);  // numbers need no environment
    }
    // Once the guard is gone, taking off the 2.0 gives back the starting text, so the refused
    // calls changed nothing.
    sub_assign(e, 2.0);
    EXPECT_EQ(e.debug(), before);
}

TEST_F(ExprOps, NegationAndNumbers) {
    const VarRef x = add("x");
    // Negating an empty expression turns its 0.0 offset into -0.0.
    const Expression n = -Expression(env);
    EXPECT_TRUE(std::signbit(n.offset()));
    EXPECT_EQ((x - 2.0).offset(), -2.0);
    const Expression m = 2.0 - Expression::from_var(x);
    EXPECT_EQ(m.offset(), 2.0);
    EXPECT_EQ(m.linear(x.id()), -1.0);
    EXPECT_EQ((-x).linear(x.id()), -1.0);
    EXPECT_EQ((x - Expression(env, 3.0)).offset(), -3.0);
    const Expression big = Expression::from_var(x) + static_cast<double>(std::uint64_t{9007199254740993u});
    // 2^53 + 1 cannot be held by a double and rounds to 2^53, so the offset is 9007199254740992.
    EXPECT_EQ(big.offset(), 9007199254740992.0);
}

TEST_F(ExprOps, SquaresReduceByVariableType) {
    const VarRef b = add("b", Vtype::Binary), s = add("s", Vtype::Spin), i = add("i", Vtype::Integer);
    const VarRef nb = ~b;
    // A binary variable squared is itself, and so is an inverted one; a spin squared is the
    // constant 1.
    expect_same(b * b, Expression::from_var(b));
    expect_same(nb * nb, Expression::from_var(nb));
    expect_same(s * s, Expression(env, 1.0));
    const Expression ii = i * i;
    // An integer square stays a diagonal quadratic entry with no linear part.
    EXPECT_EQ(ii.quadratic(i.id(), i.id()), 1.0);
    EXPECT_TRUE(ii.linear().empty());

    // b times its own inversion is zero and leaves no entries at all, in either order.
    for (const Expression& zero : {b * nb, nb * b}) {
        EXPECT_EQ(terms(zero), 0u);
        EXPECT_EQ(zero.offset(), 0.0);
    }
    const VarRef y = add("y", Vtype::Binary), z = add("z", Vtype::Binary);
    EXPECT_EQ(terms(b * y * nb), 0u);
    // The zero holds in longer products and across grouped factors too.
    EXPECT_EQ(terms((b * y) * (nb * z)), 0u);
}

TEST_F(ExprOps, ProductsOfPairs) {
    struct Case {
        Vtype vtype;
        const char* expect;
    };
    for (Vtype vtype : {Vtype::Binary, Vtype::Spin, Vtype::Integer}) {
        ArcEnv local = ArcEnv::make_default();
        const VarRef x = local.insert("x", vtype), y = local.insert("y", vtype);
        const Expression xy = x * y;
        const Expression sq = xy * xy;
        switch (vtype) {
        // For binary (xy)^2 reduces to xy, and for spin to 1. Integer keeps x, x, y, y as one
        // degree-4 entry.
        case Vtype::Binary: expect_same(sq, xy); break;
        case Vtype::Spin: expect_same(sq, Expression(local, 1.0)); break;
        default: {
            ASSERT_TRUE(sq.has_higher_order());
            const VarId key[] = {x.id(), x.id(), y.id(), y.id()};
            EXPECT_EQ(sq.higher_order(key), 1.0);
            EXPECT_EQ(sq.higher_order()->size(), 1u);
        }
        }
    }
    const VarRef x = add("x"), y = add("y"), z = add("z"), u = add("u"), v = add("v"), w = add("w");
    // Two cubics multiply into a single degree-6 entry.
    const Expression six = (x * y * z) * (u * v * w);
    const VarId all[] = {x.id(), y.id(), z.id(), u.id(), v.id(), w.id()};
    EXPECT_EQ(six.higher_order(all), 1.0);
    EXPECT_EQ(terms(six), 1u);
}

TEST_F(ExprOps, InvertedFactorsRepeatInLongerProducts) {
    const VarRef x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
    const VarRef nx = ~x;
    // Multiplying nx into a product that already holds it keeps the repeat: the key is nx, nx, y.
    const Expression long_form = nx * (nx * y);
    const VarId key[] = {nx.id(), nx.id(), y.id()};
    EXPECT_EQ(long_form.higher_order(key), 1.0);
    // Here nx * nx is reduced to nx first, so the product stays quadratic.
    const Expression short_form = (nx * nx) * y;
    EXPECT_EQ(short_form.quadratic(nx.id(), y.id()), 1.0);
    EXPECT_FALSE(short_form.higher_order().has_value());
}

TEST_F(ExprOps, ScalingByNumbers) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    const Expression e = x * y * z + x * y + x + INF;
    // Scaling by 0.0: the INF offset becomes NaN. The linear store is emptied, and the quadratic
    // and higher-order stores remain with no entries.
    const Expression zero = e * 0.0;
    EXPECT_TRUE(std::isnan(zero.offset()));
    EXPECT_TRUE(zero.linear().empty());
    ASSERT_TRUE(zero.quadratic() && zero.higher_order());
    EXPECT_EQ(zero.quadratic()->size() + zero.higher_order()->size(), 0u);
    const Expression nan = e * NaN;
    // Scaling by NaN keeps all three entries, each with a NaN bias.
    EXPECT_EQ(terms(nan), 3u);
    EXPECT_TRUE(std::isnan(nan.linear(x.id())));
    expect_same(3.0 * e, e * 3.0);
    const Expression v0 = x * 0.0;
    // A single variable times 0.0 leaves no entries at all.
    EXPECT_EQ(terms(v0), 0u);
    // The 0.0 offset times -2.0 is -0.0.
    EXPECT_TRUE(std::signbit((x * -2.0).offset()));
}

// The item order decides which 0.0 higher-order entries arise.
TEST_F(ExprOps, ZeroHigherOrderItemsFollowTheItemOrder) {
    const VarRef x = add("x", Vtype::Integer), y = add("y", Vtype::Integer), z = add("z", Vtype::Integer);
    const VarRef u = add("u", Vtype::Integer), v = add("v", Vtype::Integer), w = add("w", Vtype::Integer);
    const VarId uvw[] = {u.id(), v.id(), w.id()};
    const Expression right = u * v * w + 2.0;
    // Left items x and xyz times right items uvw and 2. The left's zero offset, reaching uvw after
    // the store exists, adds uvw with bias 0.0.
    const Expression p0 = (x + x * y * z) * right;
    ASSERT_TRUE(p0.higher_order().has_value());
    EXPECT_EQ(p0.higher_order()->get(uvw), 0.0);
    EXPECT_EQ(p0.higher_order()->size(), 4u);  // xyz, xuvw, xyzuvw and the 0.0 uvw
    // With a left offset of 1.0, the uvw entry gets bias 1.0.
    const Expression p1 = (x + x * y * z + 1.0) * right;
    EXPECT_EQ(p1.higher_order()->get(uvw), 1.0);
    // Without a store yet, a zero item attaches nothing.
    const Expression p2 = Expression::from_var(x) * (u * v * w);
    EXPECT_EQ(p2.higher_order()->size(), 1u);
    // An empty expression times uvw creates no higher-order store.
    const Expression p3 = Expression(env) * (u * v * w);
    EXPECT_FALSE(p3.higher_order().has_value());
}

// Products gather and sort their items; each term must still sum its items
// in item order, exactly as adding them one at a time does.
TEST_F(ExprOps, ProductSumsRoundAsItemByItem) {
    std::vector<VarRef> xs;
    // Forty Real variables with seeded random coefficients give a run that is the same every time.
    for (int k = 0; k < 40; ++k) xs.push_back(env.insert(testing_support::numbered("x", k), Vtype::Real));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> coef(-10.0, 10.0);
    Expression a(env), b(env);
    for (const VarRef& x : xs) {
        add_assign(a, x * coef(rng));
        add_assign(b, x * coef(rng));
    }
    const Expression p = a * b;
    Quadratic expected;
    for (const OneVarTerm& outer : a.linear())
        for (const OneVarTerm& inner : b.linear()) expected.add(outer.idx, inner.idx, outer.bias * inner.bias);
    ASSERT_TRUE(p.quadratic().has_value());
    ASSERT_EQ(p.quadratic()->size(), expected.size());
    auto it = expected.begin();
    for (const PairTerm& t : *p.quadratic()) {
        EXPECT_EQ(t.key, it->key);
        // Each key and bias must match exactly; a different summation order could round
        // differently.
        EXPECT_EQ(t.bias, it->bias);  // bitwise through ==, no tolerance
        ++it;
    }
}

TEST_F(ExprOps, Powers) {
    const VarRef x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
    const VarRef s = add("s", Vtype::Spin), t = add("t", Vtype::Spin), i = add("i", Vtype::Integer);
    const Expression e = x * 3.0 + 2.0;
    expect_same(pow(e, 0), Expression(env, 1.0));
    // Any expression to the power 0 is the constant 1, even an empty one.
    expect_same(pow(Expression(env), 0), Expression(env, 1.0));
    expect_same(pow(e, 1), e);
    // For binary, x^2 + y^2 + 2xy reduces to x + y + 2xy.
    expect_same(pow(x + y, 2), x + y + x * y * 2.0);
    // For spin, s^2 + t^2 + 2st reduces to 2 + 2st.
    expect_same(pow(s + t, 2), s * t * 2.0 + 2.0);
    expect_same(pow(x, 5), Expression::from_var(x));
    const VarRef nx = ~x;
    expect_same(pow(nx, 5), Expression::from_var(nx));
    // Spin powers alternate: even powers give 1 and odd powers give s.
    expect_same(pow(s, 2), Expression(env, 1.0));
    expect_same(pow(s, 3), Expression::from_var(s));
    const Expression i3 = pow(i, 3);
    const VarId key[] = {i.id(), i.id(), i.id()};
    // An integer cube is one higher-order entry i, i, i.
    EXPECT_EQ(i3.higher_order(key), 1.0);
    EXPECT_EQ(i3.degree(), 3u);
    Expression in_place = x + y;
    pow_assign(in_place, 0);
    expect_same(in_place, Expression(env, 1.0));
}

// The direct results for one variable equal the repeated products.
TEST_F(ExprOps, PowersOfOneVariableMatchRepeatedProducts) {
    for (Vtype vtype : {Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real}) {
        ArcEnv local = ArcEnv::make_default();
        const VarRef v = local.insert("v", vtype);
        for (std::uint64_t n = 1; n <= 6; ++n) {
            Expression product = Expression::from_var(v);
            for (std::uint64_t k = 1; k < n; ++k) mul_assign(product, v);
            expect_same(pow(v, n), product);
            expect_same(pow(Expression::from_var(v), n), product);
            // Double negation must give back exactly the same expression, so its powers match too.
            expect_same(pow(-(-Expression::from_var(v)), n), product);
        }
    }
}

TEST_F(ExprOps, HugePowersOfOneVariableAreImmediate) {
    const VarRef x = add("x", Vtype::Binary), s = add("s", Vtype::Spin);
    const auto start = std::chrono::steady_clock::now();
    // 10^18 is even, so a binary x stays x and a spin s gives 1.
    expect_same(pow(x, 1'000'000'000'000'000'000u), Expression::from_var(x));
    expect_same(pow(s, 1'000'000'000'000'000'000u), Expression(env, 1.0));
    Expression e = Expression::from_var(s);
    // 10^18 + 1 is odd, so s stays s.
    pow_assign(e, 1'000'000'000'000'000'001u);
    expect_same(e, Expression::from_var(s));
    // Finishing within a second shows these powers are not built by repeated products.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ExprOps, Inversion) {
    const VarRef x = add("x", Vtype::Binary);
    const VarRef nx = ~x;
    // The inverted variable is named after the original with a leading "~".
    EXPECT_EQ(nx.name(), "~x");
    EXPECT_EQ(nx.vtype(), Vtype::InvertedBinary);
    EXPECT_EQ((~nx).id(), x.id());
    // Inverting twice gives back x, and inverting x again reuses the same inverted id.
    EXPECT_EQ((~x).id(), nx.id());
    // Only binary variables can be inverted; a Real one is refused.
    EXPECT_EQ(kind_of([&] { return ~add("r"); }), ErrorKind::UnsupportedOperation);
}

TEST_F(ExprOps, EvaluationOnDenseSamples) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    const Expression e = x * y * z * 2.0 + x * y * 3.0 + y * 4.0 + 1.0;
    const std::vector<double> sample = {2.0, 3.0, 5.0};
    // Sample values by insertion order, x = 2, y = 3, z = 5: 1 + 4·3 + 3·2·3 + 2·2·3·5 = 91.
    EXPECT_EQ(evaluate_sample_quick(e, sample), 1.0 + 12.0 + 18.0 + 60.0);
    EXPECT_EQ(evaluate_sample_quick(Expression(env, 7.5), {}), 7.5);
    // With only two values, any expression that mentions z is refused, whether z appears alone, in
    // a pair or in a triple.
    for (const Expression& out_of_range : {Expression::from_var(z), x * z, x * y * z}) {
        EXPECT_EQ(kind_of([&] { return evaluate_sample_quick(out_of_range, std::span(sample).first(2)); }),
                  ErrorKind::IndexOutOfBounds);
    }
}

TEST_F(ExprOps, EvaluationByName) {
    const VarRef x = add("x", Vtype::Binary), y = add("y", Vtype::Real);
    const VarRef nx = ~x;
    const VarRef gone = add("gone");
    env.remove(gone);
    auto by_name = [](std::map<std::string, double> values) {
        return [values](std::string_view name) {
            auto it = values.find(std::string(name));
            if (it == values.end()) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
            return it->second;
        };
    };
    const Expression e = nx * 10.0 + y;
    // The inverted value follows from x: x = 1 gives ~x = 0 and a total of 2, while x = 0 gives ~x
    // = 1 and 2 + 10 = 12.
    EXPECT_EQ(evaluate_by_name(e, by_name({{"x", 1.0}, {"y", 2.0}})), 2.0);
    EXPECT_EQ(evaluate_by_name(e, by_name({{"x", 0.0}, {"y", 2.0}})), 12.0);
    try {
        // Even an empty expression asks for "x" by name. A value given only for "~x" does not
        // stand in, so the callback's error comes out.
        evaluate_by_name(Expression(env), by_name({{"~x", 1.0}, {"y", 2.0}}));
        FAIL();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(), "variable does not exist: x");
    }
    std::vector<double> dense;
    fill_dense_sample(*env.read(), by_name({{"x", 1.0}, {"y", 2.0}}), dense);
    // The dense sample has four slots; x and y get their values and the two later slots stay 0.0.
    EXPECT_EQ(dense, (std::vector<double>{1.0, 2.0, 0.0, 0.0}));
}

TEST_F(ExprOps, Substitution) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    // x = y + 1 in 2x + 3 gives 2y + 2 + 3 = 2y + 5.
    expect_same(substitute(x * 2.0 + 3.0, x, y + 1.0), y * 2.0 + 5.0);
    expect_same(substitute(x * y * 4.0, x, z * 2.0), y * z * 8.0);
    // Real x squared with x = y + 1 expands to y^2 + 2y + 1.
    expect_same(substitute(x * x, x, y + 1.0), y * y + y * 2.0 + 1.0);
    const Expression three(env, 3.0);
    const Expression cubic = substitute(x * y * z * 2.0, y, three);
    // Replacing y by 3 turns the 2xyz entry into a quadratic xz entry with bias 6, which is the
    // only entry left.
    EXPECT_EQ(cubic.quadratic(x.id(), z.id()), 6.0);
    EXPECT_EQ(terms(cubic), 1u);

    // A variable that does not occur: the non-zero terms and the offset; an
    // all-zero store is dropped.
    const Expression zeros = y + x * z - x * z + 1.0;
    // `add("w")` adds a new variable that appears nowhere in `zeros`.
    const Expression same = substitute(zeros, add("w"), three);
    EXPECT_EQ(same.linear(y.id()), 1.0);
    EXPECT_FALSE(same.quadratic().has_value());
    EXPECT_EQ(same.offset(), 1.0);

    ArcEnv other = env.deep_clone();
    EXPECT_EQ(kind_of([&] { return substitute(zeros, other.lookup("x"), three); }), ErrorKind::DifferentEnvironments);
    // A constant replacement made by `Expression::constant` has its own environment, so it too is
    // refused.
    EXPECT_EQ(kind_of([&] { return substitute(zeros, x, Expression::constant(3.0)); }),
              ErrorKind::DifferentEnvironments);
    env.remove(z);
    // A removed variable is refused even when the expression is empty.
    EXPECT_EQ(kind_of([&] { return substitute(Expression(env), z, three); }), ErrorKind::VariableNotExisting);
}

TEST_F(ExprOps, Separation) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    // The xyz terms cancel to a zero entry, which appears in neither part after the split.
    const Expression e = x * y * 3.0 + x * 2.0 + z * 5.0 + 7.0 + x * y * z - x * y * z;
    const VarRef listed[] = {x};
    auto [involving, rest] = separate(e, listed);
    expect_same(involving, x * y * 3.0 + x * 2.0);
    expect_same(rest, z * 5.0 + 7.0);

    // With no variables listed, the first part is empty. The rest keeps the offset 7 and the three
    // entries x, z and xy.
    auto [none, all] = separate(e, {});
    EXPECT_EQ(terms(none), 0u);
    EXPECT_EQ(none.offset(), 0.0);
    EXPECT_EQ(all.offset(), 7.0);
    EXPECT_EQ(terms(all), 3u);

    const VarRef zed[] = {z};
    // A cubic that involves z goes to the first part as one higher-order entry.
    auto [cubic, _] = separate(x * y * z * 2.0, zed);
    EXPECT_EQ(cubic.higher_order()->size(), 1u);

    ArcEnv other = ArcEnv::make_default();
    const VarRef foreign = other.insert("f", Vtype::Real);
    env.remove(y);
    const VarRef bad[] = {y, foreign};
    // With a removed and a foreign variable both listed, the environment error wins even though
    // the removed one comes first.
    EXPECT_EQ(kind_of([&] { return separate(e, bad); }), ErrorKind::DifferentEnvironments);
    EXPECT_EQ(kind_of([&] { return separate(e, std::span(bad).first(1)); }), ErrorKind::VariableNotExisting);
}

// Summing one term at a time never re-merges the whole accumulator, in any
// variable order: 200,000 additions in reverse id order stay fast.
TEST_F(ExprOps, SummingOneTermAtATimeInAnyOrderIsFast) {
    constexpr int N = 200'000;
    std::vector<VarRef> xs;
    for (int k = 0; k < N; ++k) xs.push_back(env.insert(testing_support::numbered("x", k), Vtype::Real));
    const auto start = std::chrono::steady_clock::now();
    Expression acc(env);
    // Adding in descending id order is the worst case for a sorted linear store.
    for (int k = N - 1; k >= 0; --k) add_assign(acc, xs[static_cast<std::size_t>(k)] * double(k + 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(acc.linear().size(), static_cast<std::size_t>(N));
    // Each variable keeps its own entry: xs[123] was scaled by 123 + 1 = 124.
    EXPECT_EQ(acc.linear(xs[123].id()), 124.0);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(ExprPowBound, HugePowersOfOneVariableAreRefusedNotAllocated) {
    ArcEnv env = ArcEnv::make_default();
    VarRef n = env.insert("n", Vtype::Integer);
    // 2^20 factors of an integer variable are accepted, giving degree 1048576.
    EXPECT_EQ(pow(n, std::uint64_t{1} << 20).degree(), std::size_t{1} << 20);
    try {
        // One factor more is refused with a computation error instead of building the term.
        pow(n, (std::uint64_t{1} << 20) + 1);
        FAIL() << "no error";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Computation);
        EXPECT_EQ(error.display(), "error during computation: power 1048577 has too many factors for one term");
    }
}

}  // namespace
}  // namespace vexa
