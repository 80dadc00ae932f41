/*
 * Exercises the shared environment handle. Insertion order sets ids, and those ids drive `sort`.
 * `equal_contents` is a one-sided, name-keyed content check, with NaN bounds making an environment
 * unequal even to itself. Copies share one block while deep clones are independent. Reference
 * counts follow each VarRef handed out. Read/write guards fail at once instead of waiting and are
 * released after errors. Inversion finds or creates a partner variable and breaks down after
 * removals.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine/core/arc_env.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

std::vector<std::string> names_of(const ArcEnv& env) {
    std::vector<std::string> names;
    for (const VarRef& var : env.vars()) names.push_back(var.name());
    return names;
}

// Names go in list order, so in a fresh environment the first name gets the lowest id.
ArcEnv env_with(std::initializer_list<const char*> names, Vtype vtype = Vtype::Binary) {
    ArcEnv env = ArcEnv::make_default();
    for (const char* name : names) env.insert(name, vtype);
    return env;
}

TEST(EnvHandle, SortOrdersNamesById) {
    ArcEnv env = env_with({"a", "b", "c"});
    using Names = std::vector<std::string>;
    EXPECT_EQ(env.sort({"c", "a", "b"}), (Names{"a", "b", "c"}));
    // Duplicates are kept and sorted like any other name.
    EXPECT_EQ(env.sort({"b", "a", "b"}), (Names{"a", "b", "b"}));
    // Removing "a" and inserting it again gives it an id above "c", so it now sorts last: b, c, a.
    env.remove(env.lookup("a"));
    env.insert("a", Vtype::Binary);
    EXPECT_EQ(env.sort({"c", "a", "b"}), (Names{"b", "c", "a"}));
    // Fewer than two names are not looked up; an unknown name among more is a fault.
    EXPECT_EQ(env.sort({"nope"}), (Names{"nope"}));
    EXPECT_THROW(env.sort({"a", "nope"}), InternalFault);
    // The fault released the read side.
    EXPECT_NO_THROW(env.insert("d", Vtype::Binary));
}

TEST(EnvHandle, EqualContentsIsOneSided) {
    const LazyBounds to5{Bound::bounded(0), Bound::bounded(5)};
    const LazyBounds to6{Bound::bounded(0), Bound::bounded(6)};
    ArcEnv x = env_with({"x"});
    ArcEnv xy = env_with({"x"});
    xy.insert("y", Vtype::Real);
    // Each variable of the receiver must have a match in the argument, not the reverse. So x
    // against x-and-y is true, the swap is false, and an empty environment matches anything.
    EXPECT_TRUE(x.equal_contents(xy));
    EXPECT_FALSE(xy.equal_contents(x));
    EXPECT_TRUE(ArcEnv::make_default().equal_contents(x));
    EXPECT_TRUE(x.equal_contents(x));

    // Same names under other ids.
    ArcEnv ab = env_with({"a", "b"});
    ArcEnv ba = env_with({"b", "a"});
    // Variables are matched by name; ids 0 and 1 are swapped here and the result is still true.
    EXPECT_TRUE(ab.equal_contents(ba));

    struct Case {
        Vtype vtype_a;
        std::optional<LazyBounds> bounds_a;
        Vtype vtype_b;
        std::optional<LazyBounds> bounds_b;
        bool equal;
    };
    // The third case compares an upper bound of 5 with a missing bound, which becomes Unbounded
    // for Integer.
    const Case cases[] = {
        {Vtype::Integer, std::nullopt, Vtype::Real, std::nullopt, false},
        {Vtype::Integer, to5, Vtype::Integer, to6, false},
        {Vtype::Integer, to5, Vtype::Integer, std::nullopt, false},  // 5 against Unbounded
        {Vtype::Integer, to5, Vtype::Integer, to5, true},
    };
    for (const Case& c : cases) {
        ArcEnv a = ArcEnv::make_default();
        ArcEnv b = ArcEnv::make_default();
        a.insert("x", c.vtype_a, c.bounds_a);
        b.insert("x", c.vtype_b, c.bounds_b);
        EXPECT_EQ(a.equal_contents(b), c.equal);
    }
    ArcEnv nan = ArcEnv::make_default();
    nan.insert("r", Vtype::Real, LazyBounds{Bound::bounded(std::numeric_limits<double>::quiet_NaN()), std::nullopt});
    // NaN never equals NaN, so the bound of "r" fails against itself.
    EXPECT_FALSE(nan.equal_contents(nan));
}

// One environment against itself is not walked: the count of NaN bounds it
// keeps must follow every way variables come and go.
TEST(EnvHandle, AnEnvironmentHoldsItsOwnContentsUntilANaNBoundComes) {
    const LazyBounds nan_lower{Bound::bounded(std::numeric_limits<double>::quiet_NaN()), std::nullopt};
    // Traced count: two NaN inserts give 2 and false. Removing r leaves 1, still false.
    // `remove_many` of s gives 0 and true. Adding t gives 1, and removing u and x does not touch
    // t, so the result stays false.
    ArcEnv env = env_with({"x"});
    const VarRef x = env.lookup("x");
    EXPECT_TRUE(env.equal_contents(env));
    EXPECT_TRUE(env.equal_contents(ArcEnv(env.handle())));  // another handle to the same block
    const VarRef r = env.insert("r", Vtype::Real, nan_lower);
    const VarRef s = env.insert("s", Vtype::Real, nan_lower);
    EXPECT_FALSE(env.equal_contents(env));
    // The same comparison turns true again once both NaN variables are gone.
    EXPECT_FALSE(x == x);  // the variable's own environment fails the content test
    EXPECT_FALSE(env.deep_clone().equal_contents(env.deep_clone()));
    {
        const ArcEnv clone = env.deep_clone();
        EXPECT_FALSE(clone.equal_contents(clone));
    }
    {
        std::vector<Environment::Entry> records = env.read()->entries();
        // An environment rebuilt from raw records must count its NaN bounds again rather than
        // start at zero.
        const ArcEnv decoded(Environment::from_records(std::move(records), env.read()->next_idx()));
        EXPECT_FALSE(decoded.equal_contents(decoded));
    }
    env.remove(r);
    EXPECT_FALSE(env.equal_contents(env));
    env.write()->remove_many(std::vector<VarId>{s.id()});
    EXPECT_TRUE(env.equal_contents(env));
    EXPECT_TRUE(x == x);
    env.insert("t", Vtype::Real, nan_lower);
    const VarRef u = env.insert("u", Vtype::Real);
    EXPECT_FALSE(env.equal_contents(env));
    env.write()->remove_many(std::vector<VarId>{u.id(), x.id()});
    EXPECT_FALSE(env.equal_contents(env));
}

TEST(EnvHandle, CopiesShareDeepClonesDoNot) {
    ArcEnv env = env_with({"x", "y"});
    ArcEnv copy = env;
    EXPECT_EQ(copy.id(), env.id());
    // Two handles, `env` and `copy`, share the block; the insert through `copy` shows up in `env`.
    EXPECT_EQ(env.strong_count(), 2u);
    copy.insert("z", Vtype::Real);
    EXPECT_TRUE(env.contains("z"));

    ArcEnv clone = env.deep_clone();
    // The clone gets its own id and block, so "w" stays out of `env`, which keeps its three
    // variables.
    EXPECT_NE(clone.id(), env.id());
    EXPECT_EQ(names_of(clone), names_of(env));
    clone.insert("w", Vtype::Real);
    EXPECT_FALSE(env.contains("w"));
    EXPECT_EQ(env.len(), 3u);
}

TEST(EnvHandle, EmptyEnvironment) {
    ArcEnv env = ArcEnv::make_default();
    EXPECT_TRUE(env.vars().empty());
    EXPECT_EQ(env.len(), 0u);
    EXPECT_FALSE(env.contains("x"));
}

TEST(EnvHandle, OperationsReturnReferencesSharingTheHandle) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef again = env.lookup("x");
    EXPECT_EQ(x.id(), again.id());
    EXPECT_TRUE(again.env().same_handle(env));
    VarRef inv = env.insert_inverted(x);
    EXPECT_EQ(inv.name(), "~x");
    // The name "x" is taken, so the fallback adds a suffix instead of failing.
    VarRef fallback = env.insert_with_fallback("x", Vtype::Real, std::nullopt, std::nullopt);
    EXPECT_EQ(fallback.name(), "x_bM");  // x holds id 0, which encodes to "bM"
    EXPECT_EQ(env.vtype_of("x_bM"), Vtype::Real);
    EXPECT_THROW(env.lookup("nope"), VexaModelError);
    std::vector<VarRef> vars = env.vars();
    ASSERT_EQ(vars.size(), 3u);
    EXPECT_EQ(vars[2].id(), fallback.id());
    // The count is the environment itself, plus the four VarRefs x, again, inv and fallback, plus
    // the three in `vars`; each reference holds a share of the handle.
    EXPECT_EQ(env.strong_count(), 1u + 4u + 3u);
}

TEST(EnvHandle, ConflictingAccessFailsInsteadOfWaiting) {
    ArcEnv env = env_with({"x"});
    {
        // While this read guard is alive, reads on the same thread go through but a write throws
        // LockConflict instead of blocking.
        auto reading = env.read();
        // Readers share, also on the same thread.
        EXPECT_EQ(env.len(), 1u);
        EXPECT_TRUE(env.lookup("x").name() == "x");
        try {
            env.insert("y", Vtype::Binary);
            ADD_FAILURE() << "write under a read went through";
        } catch (const LockConflict& conflict) {
            EXPECT_STREQ(conflict.what(), "Already borrowed");
        }
    }
    {
        auto writing = env.write();
        try {
            // Even reading the id needs the read side, so it fails while the write guard is held;
            // a second write fails too.
            env.id();
            ADD_FAILURE() << "read under a write went through";
        } catch (const LockConflict& conflict) {
            EXPECT_STREQ(conflict.what(), "Already mutably borrowed");
        }
        EXPECT_THROW(env.write(), LockConflict);
    }
    // A failed insertion gives the write side back.
    EXPECT_THROW(env.insert("1x", Vtype::Binary), VexaModelError);
    EXPECT_NO_THROW(env.insert("y", Vtype::Binary));
    EXPECT_TRUE(env.handle()->state().is_free());
}

TEST(EnvHandle, InvertFollowsAndCreatesPartners) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    // The first inversion creates "~x" as InvertedBinary with bounds 0 to 1. Inverting x again
    // returns that same partner, and inverting the partner leads back to x, so only two variables
    // exist.
    VarRef not_x = env.invert(x);
    EXPECT_EQ(not_x.name(), "~x");
    EXPECT_EQ(not_x.vtype(), Vtype::InvertedBinary);
    EXPECT_EQ(not_x.bounds(), (Bounds{Bound::bounded(0.0), Bound::bounded(1.0)}));
    EXPECT_EQ(env.invert(x).id(), not_x.id());  // nothing new
    EXPECT_EQ(env.invert(not_x).id(), x.id());
    EXPECT_EQ(env.len(), 2u);

    // Only binary variables can be inverted; each other vtype gives the unsupported-operation
    // error.
    for (Vtype vtype : {Vtype::Spin, Vtype::Integer, Vtype::Real}) {
        VarRef v = env.insert("v" + std::string(to_string(vtype)), vtype);
        try {
            env.invert(v);
            ADD_FAILURE() << "inverted a " << to_string(vtype);
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.display(), "unsupported operation: not");
        }
    }
    // The engine lets an InvertedBinary be inserted directly, but it has no partner, so inverting
    // it is an InvalidInversion.
    VarRef lone = env.insert("lone", Vtype::InvertedBinary);
    try {
        env.invert(lone);
        ADD_FAILURE() << "inverted a partnerless InvertedBinary";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::InvalidInversion);
    }
}

TEST(EnvHandle, InvertAfterRemovals) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef not_x = env.invert(x);
    // A removed partner is not remade: the stale link comes back.
    env.remove(not_x);
    VarRef stale = env.invert(x);
    EXPECT_EQ(stale.id(), not_x.id());
    EXPECT_THROW(stale.check_living(), VexaModelError);

    ArcEnv other = ArcEnv::make_default();
    VarRef y = other.insert("y", Vtype::Binary);
    other.invert(y);
    other.remove(y);
    // Once its operand is removed, inversion fails even though the partner is still present.
    EXPECT_THROW(other.invert(y), VexaModelError);  // removed operand
    VarRef new_y = other.insert("y", Vtype::Binary);
    try {
        // The new "y" has no link, so inversion tries to create "~y" and clashes with the old
        // partner that still holds the name.
        other.invert(new_y);
        ADD_FAILURE() << "made a second ~y";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.display(), "variable exists: ~y");
    }
}

}  // namespace
}  // namespace vexa
