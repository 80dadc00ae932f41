/*
 * Tests for what a single expression reports about itself: its offset and items, the variables it
 * mentions, its degree and bias reads. They also cover building from dense matrices, identity
 * versus content equality, deep clones, the stepped item walk and debug text. Items come from
 * `for_each_item`, which skips zero biases, while the variable queries also count zero-bias
 * entries. Content equality is by name and one-sided, whereas `eq` also needs the same
 * environment.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/expect_error.hpp"

namespace vexa {
namespace {

using test::failure;

// NaN is used as a bias that is never equal to anything, itself included.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class ExprExpression : public ::testing::Test {
protected:
    VarRef add(const char* name, Vtype vtype = Vtype::Real) { return env.insert(name, vtype); }

    // Copies each id span the walk hands over into a vector, so the list can be compared after the
    // walk ends.
    static std::vector<std::pair<std::vector<VarId>, double>> items(const Expression& e) {
        std::vector<std::pair<std::vector<VarId>, double>> out;
        e.for_each_item([&](std::span<const VarId> ids, double bias) {
            out.emplace_back(std::vector(ids.begin(), ids.end()), bias);
        });
        return out;
    }

    ArcEnv env = ArcEnv::make_default();
};

using Items = std::vector<std::pair<std::vector<VarId>, double>>;

TEST_F(ExprExpression, Constants) {
    const Expression c = Expression::constant(2.5);
    EXPECT_EQ(c.offset(), 2.5);
    EXPECT_EQ(c.degree(), 0u);
    EXPECT_TRUE(c.is_constant());
    EXPECT_EQ(c.num_vars(), 0u);
    // The constant comes out as one item with no ids.
    EXPECT_EQ(items(c), (Items{{{}, 2.5}}));
    // A zero offset yields no item.
    EXPECT_TRUE(items(Expression::constant(0.0)).empty());
    // Each `constant` call makes an environment of its own.
    EXPECT_NE(Expression::constant(1.0).env_id(), Expression::constant(1.0).env_id());
    // 2^53 + 1 rounds to 2^53 when held as a double.
    EXPECT_EQ(Expression::from_unsigned(9007199254740993u).offset(), 9007199254740992.0);
}

TEST_F(ExprExpression, CancelledTermsCountAsVariablesButAreNotItems) {
    const VarRef x = add("x", Vtype::Binary), y = add("y", Vtype::Binary);
    const Expression e = x + y - x;
    // x cancels to a zero entry, but it still counts as a variable; only the items leave it out.
    EXPECT_EQ(e.var_ids(), (std::vector<VarId>{x.id(), y.id()}));
    EXPECT_EQ(e.num_vars(), 2u);
    EXPECT_TRUE(e.contains(x));
    EXPECT_EQ(items(e), (Items{{{y.id()}, 1.0}}));
    EXPECT_EQ(e.degree(), 1u);
}

TEST_F(ExprExpression, VariablesInWalkOrderWithoutInvertedOnes) {
    const VarRef a = add("a"), b = add("b"), c = add("c"), d = add("d", Vtype::Binary);
    const VarRef nd = ~d;
    Expression e(env);
    e.linear_mut().add(c.id(), 1.0);
    e.ensure_quadratic().add(b.id(), c.id(), 1.0);
    e.ensure_quadratic().add(a.id(), nd.id(), 1.0);
    const VarId hot[] = {d.id(), b.id(), a.id()};
    e.ensure_higher_order().add(hot, 0.0);
    // The order follows the walk: c from the linear store, a and b from the quadratic store in key
    // order, then d from the zero-bias higher-order entry.
    EXPECT_EQ(e.var_ids(), (std::vector<VarId>{c.id(), a.id(), b.id(), d.id()}));
    // Types are listed once each, in walk order, and the inverted nd adds nothing.
    EXPECT_EQ(e.vtypes(), (std::vector<Vtype>{Vtype::Real, Vtype::Binary}));
    EXPECT_FALSE(e.contains(nd));

    Expression only_inverted = Expression::from_var(nd);
    // An expression holding only an inverted variable lists no variables, yet it has degree 1 and
    // one item.
    EXPECT_TRUE(only_inverted.var_ids().empty());
    EXPECT_TRUE(only_inverted.vtypes().empty());
    EXPECT_EQ(only_inverted.degree(), 1u);
    EXPECT_EQ(items(only_inverted), (Items{{{nd.id()}, 1.0}}));
}

TEST_F(ExprExpression, DegreeTests) {
    const VarRef x = add("x"), y = add("y"), z = add("z"), u = add("u"), v = add("v"), w = add("w");
    Expression e(env);
    // An empty quadratic store does not count as quadratic.
    e.ensure_quadratic();
    EXPECT_FALSE(e.has_quadratic());
    // Once `at` creates a zero entry, it does count: degree 2 with no items.
    e.ensure_quadratic().at(x.id(), y.id());
    EXPECT_TRUE(e.has_quadratic());
    EXPECT_EQ(e.degree(), 2u);
    EXPECT_TRUE(items(e).empty());

    // Terms whose coefficients sum to zero still make the expression cubic.
    Expression cubic = x * y * z - u * v * w;
    EXPECT_TRUE(cubic.has_higher_order());
    EXPECT_EQ(cubic.degree(), 3u);
    EXPECT_FALSE(cubic.is_constant());

    Expression zero_cubic(env);
    const VarId ids[] = {x.id(), y.id(), z.id(), u.id()};
    zero_cubic.ensure_higher_order().add(ids, 0.0);
    // A 0.0 higher-order add does not make the expression higher-order, and the degree stays 0.
    EXPECT_FALSE(zero_cubic.has_higher_order());
    EXPECT_EQ(zero_cubic.degree(), 0u);
    zero_cubic.ensure_higher_order().add(ids, NaN);
    // NaN is not zero, so the same key with a NaN bias raises the degree to 4.
    EXPECT_TRUE(zero_cubic.has_higher_order());
    EXPECT_EQ(zero_cubic.degree(), 4u);
}

TEST_F(ExprExpression, BiasReadsIgnoreIdOrder) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    Expression e = x * y * 3.0 + x * y * z;
    EXPECT_EQ(e.quadratic(y.id(), x.id()), 3.0);
    EXPECT_EQ(e.quadratic(x.id(), y.id()), 3.0);
    const VarId a[] = {z.id(), x.id(), y.id()};
    EXPECT_EQ(e.higher_order(a), 1.0);
    // With no store, any read gives 0.0.
    EXPECT_EQ(Expression(env).higher_order(a), 0.0);
    EXPECT_EQ(Expression(env).quadratic(1, 2), 0.0);
}

TEST_F(ExprExpression, FromDenseQuadratic) {
    const double m[] = {1, 2, 3, 4};
    const Expression e = Expression::from_dense_quadratic(m, 2, std::nullopt, env);
    // Row-major 2×2 matrix [[1,2],[3,4]]: the diagonal gives linear biases 1 and 4, and the
    // off-diagonal sum 2 + 3 = 5 goes to pair (0, 1).
    EXPECT_EQ(e.linear(0), 1.0);
    EXPECT_EQ(e.linear(1), 4.0);
    EXPECT_EQ(e.quadratic(0, 1), 5.0);

    const double skew[] = {0, 2, -2, 0, 99};
    // Off-diagonals 2 and -2 cancel, so a quadratic store exists but has no entries. The fifth
    // value 99 lies past 2×2 and is not used. The -0.0 offset comes out as +0.0.
    const Expression s = Expression::from_dense_quadratic(skew, 2, -0.0, env);
    EXPECT_TRUE(s.linear().empty());
    ASSERT_TRUE(s.quadratic().has_value());
    EXPECT_FALSE(s.has_quadratic());
    EXPECT_EQ(s.degree(), 0u);
    EXPECT_FALSE(std::signbit(s.offset()));

    // Size 0 still creates a quadratic store.
    const Expression none = Expression::from_dense_quadratic({}, 0, 4.0, env);
    EXPECT_TRUE(none.quadratic().has_value());
    EXPECT_EQ(none.offset(), 4.0);
    // A span shorter than n·n is an internal fault, not a model error.
    EXPECT_THROW(Expression::from_dense_quadratic(std::span<const double>(m, 3), 2, std::nullopt, env), InternalFault);
}

TEST_F(ExprExpression, FromVarAndRemovedVariables) {
    const VarRef s = add("s", Vtype::Spin);
    const Expression e = Expression::from_var(s);
    EXPECT_EQ(e.offset(), 0.0);
    EXPECT_EQ(e.linear(s.id()), 1.0);
    EXPECT_FALSE(e.quadratic().has_value());
    env.remove(s);
    try {
        Expression::from_var(s);
        FAIL();
    } catch (const InternalFault& fault) {
        // The fault carries the debug text of the underlying `VariableNotExisting` error.
        EXPECT_EQ(fault.message(), "the environment changed during cloning: " +
                                       VexaModelError(ErrorKind::VariableNotExisting, std::to_string(s.id())).debug());
    }
    // A store id that is no longer in the environment is refused by the walks.
    EXPECT_EQ(failure([&] { (void)e.var_ids(); }, ErrorKind::VariableNotExisting),
              "variable does not exist: " + std::to_string(s.id()));
}

TEST_F(ExprExpression, IdentityComparesOffsetsAndStorePresence) {
    const VarRef x = add("x");
    // `eq` compares offsets, so 1.0 against 2.0 fails.
    EXPECT_FALSE((x + 1.0).eq(x + 2.0));
    EXPECT_TRUE((x + 1.0).eq(x + 1.0));
    Expression with_store = Expression::from_var(x);
    with_store.ensure_quadratic();
    // Having a store, even an empty one, makes expressions differ under `eq`.
    EXPECT_FALSE(Expression::from_var(x).eq(with_store));
    const Expression nan = x * NaN;
    // NaN is not equal to itself, so an expression with a NaN bias equals nothing, itself
    // included.
    EXPECT_FALSE(nan.eq(nan));
    EXPECT_FALSE(nan.equal_contents(nan));

    ArcEnv copy = env.deep_clone();
    // Same name and id in a cloned environment is still not `eq`.
    EXPECT_FALSE(Expression::from_var(x).eq(Expression::from_var(copy.lookup("x"))));
}

TEST_F(ExprExpression, ContentEqualityIsOneSidedAndByName) {
    const VarRef x = add("x"), y = add("y");
    const Expression ex = Expression::from_var(x);
    EXPECT_FALSE((x + 1.0).equal_contents(x + 2.0));
    // One-sided: a zero offset on the left puts no demand on the right's offset of 2, but the
    // reverse check fails.
    EXPECT_TRUE(ex.equal_contents(x + 2.0));
    EXPECT_FALSE((x + 2.0).equal_contents(ex));
    EXPECT_TRUE(ex.equal_contents(x + y));
    EXPECT_FALSE((x + y).equal_contents(ex));

    ArcEnv other = ArcEnv::make_default();
    const VarRef oy = other.insert("y", Vtype::Real), ox = other.insert("x", Vtype::Real);
    const Expression mine = x * 2.0 + y * 3.0 + x * y * 4.0;
    const Expression theirs = oy * 3.0 + ox * 2.0 + oy * ox * 4.0;
    // Matching is by name, so differing insertion orders match both ways; `eq` still fails because
    // the environments differ.
    EXPECT_TRUE(mine.equal_contents(theirs));
    EXPECT_TRUE(theirs.equal_contents(mine));
    EXPECT_FALSE(mine.eq(theirs));

    // Three factors need a higher-order store on the other side.
    ArcEnv third = ArcEnv::make_default();
    third.insert("x", Vtype::Real);
    third.insert("y", Vtype::Real);
    const Expression cube = x * x * y;
    EXPECT_FALSE(cube.equal_contents(Expression(third)));
}

TEST_F(ExprExpression, DeepCloneMany) {
    const VarRef x = add("x"), y = add("y");
    // An empty list gives an empty result.
    EXPECT_TRUE(Expression::deep_clone_many({}).empty());
    const Expression a = x + 1.0, b = y * 2.0;
    const Expression* list[] = {&a, &b};
    const std::vector<Expression> copies = Expression::deep_clone_many(list);
    ASSERT_EQ(copies.size(), 2u);
    // All copies share one new environment, separate from the original, and ids are kept as they
    // are.
    EXPECT_TRUE(copies[0].env().same_handle(copies[1].env()));
    EXPECT_NE(copies[0].env_id(), env.id());
    EXPECT_EQ(copies[0].linear(x.id()), 1.0);
    EXPECT_EQ(copies[1].linear(y.id()), 2.0);

    const Expression foreign = Expression::constant(1.0);
    const Expression* mixed[] = {&a, &foreign, &b};
    try {
        // A list that mixes environments is refused as a whole.
        Expression::deep_clone_many(mixed);
        FAIL();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::DifferentEnvironments);
    }
    // One environment is one environment, whatever its bounds hold.
    env.insert("r", Vtype::Real, LazyBounds{Bound::bounded(NaN), std::nullopt});
    EXPECT_EQ(Expression::deep_clone_many(list).size(), 2u);
}

TEST_F(ExprExpression, DeepCloneKeepsIdsUnchecked) {
    const VarRef x = add("x");
    ArcEnv other = ArcEnv::make_default();
    other.insert("z", Vtype::Integer);
    const Expression moved = Expression::from_var(x).deep_clone(other);
    EXPECT_EQ(moved.env_id(), other.id());
    // Id 0 meant x in the source environment but names z in `other`, so the clone now reports z's
    // Integer type.
    EXPECT_EQ(moved.vtypes(), (std::vector<Vtype>{Vtype::Integer}));
}

TEST_F(ExprExpression, SteppedItemWalk) {
    const VarRef x = add("x"), y = add("y"), z = add("z");
    const Expression e = x * y * z * 4.0 + x * y * 3.0 + x * 2.0 + 1.0 + (y - y);
    ExpressionItems walk(e);
    auto first = walk.next_quadratic();
    // `next_quadratic` returns the single pair entry, then nothing, even when called again.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->vars.size(), 2u);
    EXPECT_EQ(first->bias, 3.0);
    EXPECT_FALSE(walk.next_quadratic());
    EXPECT_FALSE(walk.next_quadratic());
    std::vector<double> rest;
    while (auto item = walk.next()) rest.push_back(item->bias);
    // `next` then yields the rest in the order linear, higher-order, offset, without repeating the
    // pair. The zero y entry is skipped.
    EXPECT_EQ(rest, (std::vector<double>{2.0, 4.0, 1.0}));
    EXPECT_FALSE(walk.next());
}

TEST_F(ExprExpression, DebugText) {
    const Expression c(env, 2.5);
    // A constant has no stores: both show as None, and the linear biases are an empty list.
    EXPECT_EQ(c.debug(), "Expression { envidx: " + std::to_string(env.id()) +
                             ", offset: 2.5, linear: Linear { biases: [] }, quadratic: None, higher_order: None, "
                             "num_vars: 0 }");
    const VarRef x = add("x");
    Expression q = x * x;
    // A Real x squared sits in the quadratic store as neighbour 0 of index 0, with bias 1.0.
    EXPECT_EQ(q.debug(), "Expression { envidx: " + std::to_string(env.id()) +
                             ", offset: 0.0, linear: Linear { biases: [] }, quadratic: Some(Quadratic { adj: "
                             "[TwoVarTerm { idx: 0, neighborhood: Neighborhood([OneVarTerm { idx: 0, bias: 1.0 }]) "
                             "}] }), higher_order: None, num_vars: 1 }");
}

}  // namespace
}  // namespace vexa
