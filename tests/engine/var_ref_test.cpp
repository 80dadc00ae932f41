/*
 * Tests a VarRef handle into an ArcEnv environment. The handle keeps only a variable id and an
 * environment id, and its accessors read the record behind that id each time they are called. Once
 * the variable is removed, every reading accessor throws VexaModelError, while display and debug
 * still answer. Equality and ordering go by id without reading the record, and the tests show that
 * equality is not symmetric. The name hash ignores id and type, and evaluate tests a value against
 * the bounds alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/var_ref.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

TEST(EnvVarRef, AccessorsReadTheRecord) {
    ArcEnv env = ArcEnv::make_default();
    VarRef n = env.insert("n", Vtype::Integer, LazyBounds{Bound::bounded(-2), std::nullopt});
    EXPECT_EQ(n.name(), "n");
    EXPECT_EQ(n.vtype(), Vtype::Integer);
    EXPECT_EQ(n.bounds(), (Bounds{Bound::bounded(-2), Bound::unbounded()}));
    Variable record = n.to_variable();
    EXPECT_EQ(record.name.str(), "n");
    EXPECT_FALSE(record.partner.has_value());
    EXPECT_EQ(n.env_id(), env.id());
    EXPECT_EQ(n.display(), "Var(n)");
    // The first variable of a fresh environment gets id 0, and debug prints the ids rather than
    // the name.
    EXPECT_EQ(n.debug(), "Var(id=0, env_id=" + std::to_string(env.id()) + ")");
    EXPECT_NO_THROW(n.check_living());
}

TEST(EnvVarRef, EveryAccessorFailsAfterRemoval) {
    ArcEnv env = ArcEnv::make_default();
    // "a" takes id 0, so x gets id 1, which is the number the error text names.
    env.insert("a", Vtype::Binary);
    VarRef x = env.insert("x", Vtype::Binary);
    env.remove(x);
    auto expect_gone = [](auto&& action) {
        try {
            action();
            ADD_FAILURE() << "a removed variable was read";
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.display(), "variable does not exist: 1");
        }
    };
    expect_gone([&] { x.check_living(); });
    expect_gone([&] { x.name(); });
    expect_gone([&] { x.vtype(); });
    expect_gone([&] { x.bounds(); });
    expect_gone([&] { x.hash(); });
    expect_gone([&] { x.to_variable(); });
    expect_gone([&] { x.inverted(); });
    expect_gone([&] { x.evaluate(0.0); });
    // display answers "<deleted>" instead of throwing, and debug is unchanged because it uses only
    // the stored ids.
    EXPECT_EQ(x.display(), "<deleted>");
    EXPECT_EQ(x.debug(), "Var(id=1, env_id=" + std::to_string(env.id()) + ")");
}

TEST(EnvVarRef, EqualityComparesIdsAndContentsOneSided) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    ArcEnv clone = env.deep_clone();
    VarRef cloned_x = clone.lookup("x");
    EXPECT_TRUE(x == cloned_x);
    EXPECT_NE(x.env_id(), cloned_x.env_id());
    EXPECT_FALSE(x.same_variable(cloned_x));
    EXPECT_TRUE(x.same_variable(env.lookup("x")));

    ArcEnv bigger = ArcEnv::make_default();
    VarRef b = bigger.insert("x", Vtype::Binary);
    bigger.insert("y", Vtype::Binary);
    // Both handles have id 0, but b's environment holds an extra variable, and the comparison is
    // true in one direction only.
    EXPECT_TRUE(x == b);
    EXPECT_FALSE(b == x);

    // The variable behind the id is not looked at.
    VarRef y = env.insert("y", Vtype::Binary);
    VarRef y_again = env.lookup("y");
    env.remove(y);
    // Both handles carry id 1, so they stay equal after removal; x has id 0 and differs.
    EXPECT_TRUE(y == y_again);
    EXPECT_FALSE(x == y_again);
}

TEST(EnvVarRef, OrderingIsById) {
    ArcEnv env = ArcEnv::make_default();
    VarRef a = env.insert("b", Vtype::Binary);
    VarRef b = env.insert("a", Vtype::Binary);
    // The names are inserted in reverse order, so "b" gets id 0 and "a" gets id 1: the order
    // follows ids, not names.
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(EnvVarRef, InvertedFollowsTheRecordedLink) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    EXPECT_FALSE(x.inverted().has_value());
    VarRef partner = env.insert_inverted(x);
    ASSERT_TRUE(x.inverted().has_value());
    EXPECT_EQ(x.inverted()->name(), "~x");
    EXPECT_EQ(partner.inverted()->id(), x.id());
    env.remove(partner);
    // Removing the partner does not clear x's link, so inverted still returns a handle, but that
    // handle is dead.
    std::optional<VarRef> stale = x.inverted();
    ASSERT_TRUE(stale.has_value());
    EXPECT_THROW(stale->check_living(), VexaModelError);
}

TEST(EnvVarRef, HashIsSipHash13OfTheNameAndATerminator) {
    // Reference values: SipHash-1-3 with zero keys over the name's bytes and 0xFF.
    ArcEnv one = ArcEnv::make_default();
    ArcEnv two = ArcEnv::make_default();
    two.insert("a", Vtype::Real);
    EXPECT_EQ(one.insert("x", Vtype::Binary).hash(), 8312289520117458465ULL);
    EXPECT_EQ(two.insert("x", Vtype::Spin).hash(), 8312289520117458465ULL);
    EXPECT_EQ(variable_name_hash("x"), 8312289520117458465ULL);
    EXPECT_EQ(variable_name_hash("hello world, this is a longer name_1(2,3)"), 16491736830004363646ULL);
}

TEST(EnvVarRef, EvaluateTestsOnlyTheBounds) {
    ArcEnv env = ArcEnv::make_default();
    VarRef r = env.insert("r", Vtype::Real);
    VarRef b = env.insert("b", Vtype::Binary);
    VarRef free = env.insert("f", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::unbounded()});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Real defaults to a lower bound of 0 and no upper bound, so 1e300 passes and -1e-12 fails.
    EXPECT_TRUE(r.evaluate(0.0));
    EXPECT_TRUE(r.evaluate(1e300));
    EXPECT_FALSE(r.evaluate(-1e-12));
    // NaN fails any comparison with the bound of 0.
    EXPECT_FALSE(r.evaluate(nan));
    // Binary only checks 0 <= v <= 1, so 0.5 passes even though it is not 0 or 1.
    EXPECT_TRUE(b.evaluate(0.5));
    EXPECT_FALSE(b.evaluate(1.5));
    // With neither side bounded nothing is compared, so even NaN passes.
    EXPECT_TRUE(free.evaluate(nan));
}

}  // namespace
}  // namespace vexa
