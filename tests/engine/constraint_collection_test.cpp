/*
 * Tests ConstraintCollection, which keeps constraints in insertion order under string keys. A key
 * comes from the caller or from the constraint's own name, or is generated as the first free
 * "c{n}" counting up from the current size; the stored constraint takes its key as its name.
 * Several tests drive thousands of additions and removals against a plain list or set used as a
 * model, checking order, lookup by key and by position, copies and the encoded form. Two tests put
 * a time limit on patterns that pile up removed entries or taken keys past the size. The rest
 * cover failed additions, equality, substitution and debug text.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/constraint_collection.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/unwind/fault.hpp"
#include "time_limit.hpp"

namespace vexa {
namespace {

// Each test gets a fresh environment with a binary x and an integer y; le builds x <= rhs, either
// unnamed or named.
class Collection : public ::testing::Test {
protected:
    Constraint le(double rhs) const { return Constraint(Expression::from_var(x), Comparator::Le, rhs); }
    Constraint le(double rhs, std::string name) const {
        return Constraint(Expression::from_var(x), Comparator::Le, rhs, std::move(name));
    }
    static std::vector<std::string> keys(const ConstraintCollection& c) {
        std::vector<std::string> out;
        for (const auto& entry : c) out.push_back(entry.key);
        return out;
    }
    // The kind and message of the error `fn` throws.
    template <class Fn>
    static std::string error_of(Fn&& fn) {
        try {
            fn();
        } catch (const VexaModelError& error) {
            return std::string(kind_name(error.kind())) + ": " + error.display();
        }
        // When nothing is thrown the result is "", so a comparison with a message also fails when
        // no error occurs.
        return "";
    }

    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef y = env.insert("y", Vtype::Integer);
};

TEST_F(Collection, KeysAreGivenGeneratedOrTheConstraintsOwn) {
    ConstraintCollection c;
    (void)le(1.0);
    Constraint generated = le(1.0);
    EXPECT_NE(generated.name(), "c0");  // the counter's number is dropped
    EXPECT_EQ(c.add_constraint(std::move(generated)), "c0");
    // The stored copy is renamed to its key and is no longer marked as generated.
    EXPECT_EQ(c.get("c0").name(), "c0");
    EXPECT_FALSE(c.get("c0").auto_name());

    // An explicit key wins over the constraint's own name "x".
    EXPECT_EQ(c.add_constraint(le(2.0, "x"), "y"), "y");
    EXPECT_EQ(c.get("y").name(), "y");
    EXPECT_EQ(c.add_constraint(le(3.0, "own")), "own");
    EXPECT_EQ(keys(c), (std::vector<std::string>{"c0", "y", "own"}));
}

TEST_F(Collection, FailedAdditionsLeaveTheCollectionUnchanged) {
    ConstraintCollection c;
    c.add_constraint(le(1.0, "a"));
    EXPECT_EQ(error_of([&] { c.add_constraint(le(1.0, "b"), "a"); }),
              "DuplicateConstraintName: duplicate constraint name: a");
    // The duplicate test comes before the name rules.
    c.put("1a", le(1.0, "z"));
    EXPECT_EQ(error_of([&] { c.add_constraint(le(1.0), "1a"); }),
              "DuplicateConstraintName: duplicate constraint name: 1a");
    c.remove_constraint("1a");
    // Once "1a" is free, the same call reaches the name rules.
    EXPECT_EQ(error_of([&] { c.add_constraint(le(1.0), "1a"); }),
              "ConstraintNameInvalid: constraint name invalid: constraint names must start with an alphabetical "
              "character, is 1");
    // Neither the refused additions nor the entry that was put and then removed leaves a trace.
    EXPECT_EQ(keys(c), (std::vector<std::string>{"a"}));
}

TEST_F(Collection, AGeneratedKeySkipsNamesTakenAfterARemoval) {
    ConstraintCollection c;
    c.add_constraint(le(1.0));
    c.add_constraint(le(2.0));
    c.remove_constraint("c0");
    // After the removal the size is 1, so the search starts at c1, which is still taken, and moves
    // on to c2.
    EXPECT_EQ(c.add_constraint(le(3.0)), "c2");  // c1 (the size) is taken
    EXPECT_EQ(keys(c), (std::vector<std::string>{"c1", "c2"}));
}

TEST_F(Collection, ReplaceRemoveAndLookUp) {
    ConstraintCollection c;
    for (const char* name : {"a", "b", "c"}) c.add_constraint(le(1.0, name));
    // The replacement keeps a's position and is renamed "a"; its own name "other" is dropped.
    c.set_constraint("a", le(5.0, "other"));
    EXPECT_EQ(keys(c), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(c.get("a").rhs(), 5.0);
    EXPECT_EQ(c.get("a").name(), "a");  // stored under its key's name
    c.remove_constraint("b");
    EXPECT_EQ(keys(c), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(c.get("c").rhs(), 1.0);
    // The unary + turns each captureless lambda into a function pointer, so both fit into one
    // initializer list.
    for (auto fn : {+[](ConstraintCollection& k) { k.remove_constraint("b"); },
                    +[](ConstraintCollection& k) { (void)k.get("b"); }}) {
        EXPECT_EQ(error_of([&] { fn(c); }), "NoConstraintForKey: no constraint for key: b");
    }
    EXPECT_EQ(error_of([&] { c.set_constraint("b", le(1.0)); }), "NoConstraintForKey: no constraint for key: b");
    // Looking up the index of a missing key is an internal fault, not a model error; find reports
    // the absence with nullptr.
    EXPECT_THROW((void)c.index("b"), InternalFault);
    EXPECT_EQ(c.find("b"), nullptr);
}

TEST_F(Collection, RemovalKeepsLookupsRightAcrossManyEntries) {
    auto key = [](int i) {
        std::string k(1, 'k');
        k += std::to_string(i);
        return k;
    };
    ConstraintCollection c;
    // Keys k0..k299 get an rhs equal to their number. Removing every third key leaves 200, and
    // each survivor must still be found with its own rhs.
    for (int i = 0; i < 300; ++i) c.add_constraint(le(i, key(i)));
    for (int i = 0; i < 300; i += 3) c.remove_constraint(key(i));
    ASSERT_EQ(c.size(), 200u);
    for (int i = 0; i < 300; ++i) {
        const Constraint* found = c.find(key(i));
        if (i % 3 == 0)
            EXPECT_EQ(found, nullptr);
        else
            ASSERT_TRUE(found && found->rhs() == i) << i;
    }
}

// Removals anywhere, mixed with additions and changes by position, against a
// plain list of (key, rhs): order, lookups by key and by position, copies and
// the stored form all agree with a collection built afresh from the list.
TEST_F(Collection, RemovalsAnywhereAgreeWithAPlainOrderedList) {
    // expected is the model: keys and rhs in order, updated alongside every change to the
    // collection.
    std::vector<std::pair<std::string, double>> expected;
    ConstraintCollection c;
    auto add_to = [&](ConstraintCollection& k, std::optional<std::string> name) {
        // The rhs depends on the size at the time of addition. For example, the addition made at
        // size 143 gets 143*7 % 1000 = 1, so most keys carry distinct values that get() must
        // return.
        const double rhs = static_cast<double>(expected.size() * 7 % 1000);
        expected.emplace_back(k.add_constraint(le(rhs), std::move(name)), rhs);
    };
    auto add = [&](std::optional<std::string> name) { add_to(c, std::move(name)); };
    // Checks iteration, position through entries() and lookup by key against the model.
    auto expect_agrees = [&](const ConstraintCollection& k) {
        ASSERT_EQ(k.size(), expected.size());
        std::size_t p = 0;
        for (const auto& entry : k) {
            ASSERT_EQ(entry.key, expected[p].first) << p;
            ASSERT_EQ(k.entries()[p].key, expected[p].first) << p;
            ASSERT_EQ(k.get(entry.key).rhs(), expected[p].second) << entry.key;
            ++p;
        }
        ASSERT_EQ(p, expected.size());
    };
    // Rebuilds the collection from the model with put, in the same order. Equal encodings show
    // that removals leave no trace in the serialised form.
    auto rebuilt = [&] {
        ConstraintCollection fresh;
        for (const auto& [key, rhs] : expected) fresh.put(key, c.get(key));
        return fresh;
    };

    for (int i = 0; i < 400; ++i) {
        std::optional<std::string> name;
        // Every fifth of the 400 additions is named "n{i}" (for example "n0" and "n5"); the rest
        // get generated keys.
        if (i % 5 == 0) name.emplace(1, 'n').append(std::to_string(i));
        add(std::move(name));
    }
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        // The first and the last, then anywhere.
        const std::size_t at = round % 4 == 0 ? 0 : round % 4 == 1 ? expected.size() - 1 : random() % expected.size();
        c.remove_constraint(expected[at].first);
        EXPECT_FALSE(c.contains(expected[at].first));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        if (round % 7 == 0) add(std::nullopt);
        if (round % 11 == 0 && !expected.empty()) {
            const std::size_t p = random() % expected.size();
            // restate changes the comparator and the rhs of the entry at position p. The model
            // records the new rhs, and the comparator is checked through the key.
            c.restate(p, Comparator::Ge, -1.0 - round);
            expected[p].second = -1.0 - round;
            EXPECT_EQ(c.get(expected[p].first).comparator(), Comparator::Ge);
        }
        if (round % 50 == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_agrees(c));
            // Every 50 rounds, the plain copy, the deep clone into the same environment and the
            // encoding must agree as well.
            ASSERT_NO_FATAL_FAILURE(expect_agrees(ConstraintCollection(c)));
            ASSERT_NO_FATAL_FAILURE(expect_agrees(c.deep_clone(env)));
            EXPECT_EQ(ser::encode_collection(c), ser::encode_collection(rebuilt()));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expect_agrees(c));
    EXPECT_EQ(ser::encode_collection(c), ser::encode_collection(rebuilt()));

    ConstraintCollection taken;
    // Moves the whole collection in, keeping its order and keys.
    taken.add_collection(std::move(c));
    ASSERT_NO_FATAL_FAILURE(expect_agrees(taken));
    // First to last across segments, with one addition at the end.
    while (expected.size() < 700) add_to(taken, std::nullopt);
    // Removes from the front until the collection is empty, checking every 150 removals.
    for (bool added = false; !expected.empty();) {
        taken.remove_constraint(expected.front().first);
        expected.erase(expected.begin());
        if (expected.size() % 150 == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_agrees(taken));
        }
        // std::exchange returns the old flag and sets it, so exactly one addition is made when the
        // size first reaches 450.
        if (expected.size() == 450 && !std::exchange(added, true)) add_to(taken, std::nullopt);
    }
    EXPECT_TRUE(taken.empty());
    // An emptied collection generates c0 again, since the search starts at size 0.
    EXPECT_EQ(taken.add_constraint(le(1.0)), "c0");
    EXPECT_EQ(keys(taken), (std::vector<std::string>{"c0"}));
}

// Each cycle adds "k", adds another entry and removes "k" from between the
// others, so that removed copies of "k" pile up until compaction; a lookup
// of "k" must not see them (it used to walk every one: minutes for these
// cycles).
TEST_F(Collection, AKeyRemovedAndAddedAgainCostsTheSameEveryTime) {
    constexpr int CYCLES = 128000;
    auto other = [](int i) { return std::string(1, 'a').append(std::to_string(i)); };
    ConstraintCollection c;
    // The time limit is checked every 1000 cycles, so the test fails instead of running on when
    // removed entries slow down lookups.
    const TimeLimit limit(std::chrono::seconds(10));
    for (int i = 0; i < CYCLES; ++i) {
        c.add_constraint(le(-1.0, "k"));
        c.add_constraint(le(i, other(i)));
        c.remove_constraint("k");
        if (i % 1000 == 0 && limit.passed()) FAIL() << "too slow at cycle " << i;
    }
    ASSERT_EQ(c.size(), std::size_t{CYCLES});
    EXPECT_FALSE(c.contains("k"));
    // Since each "k" was removed, the other entries sit in order at positions 0..CYCLES-1, and a
    // new "k" lands at position CYCLES.
    for (int i : {0, 1, CYCLES / 2, CYCLES - 1}) {
        EXPECT_EQ(c.entries()[static_cast<std::size_t>(i)].key, other(i));
        EXPECT_EQ(c.entries().position(other(i)), std::optional<std::size_t>(i));
    }
    c.add_constraint(le(-1.0, "k"));
    EXPECT_EQ(c.entries().position("k"), std::optional<std::size_t>(CYCLES));
}

// After the first n unnamed constraints of 2n are removed, every taken key
// lies past the size: each unnamed addition used to probe them all.
TEST_F(Collection, GeneratedKeysAfterRemovalsAtTheFrontAreQuick) {
    // After 2N unnamed additions the keys are c0..c(2N-1). Removing c0..c(N-1) leaves size N with
    // cN..c(2N-1) taken, so the first free key is c(2N), and each later addition finds the next
    // one, key(2N+i).
    constexpr std::size_t N = 50000;
    auto key = [](std::size_t n) { return std::string(1, 'c').append(std::to_string(n)); };
    ConstraintCollection c;
    const TimeLimit limit(std::chrono::seconds(10));
    for (std::size_t n = 0; n < 2 * N; ++n) c.add_constraint(le(1.0));
    for (std::size_t n = 0; n < N; ++n) c.remove_constraint(key(n));
    for (std::size_t i = 0; i < N; ++i) {
        ASSERT_EQ(c.add_constraint(le(2.0)), key(2 * N + i));
        if (i % 1000 == 0 && limit.passed()) FAIL() << "too slow at addition " << i;
    }
    // A sliding window: one in at the back, the first out.
    for (std::size_t i = 0; i < N; ++i) {
        // At the start of the window the size is 2N and cN..c(3N-1) are taken, so additions give
        // c(3N+i) while the removals keep the size at 2N; at the end, the front is c(2N).
        ASSERT_EQ(c.add_constraint(le(3.0)), key(3 * N + i));
        c.remove_constraint(key(N + i));
        if (i % 1000 == 0 && limit.passed()) FAIL() << "too slow at window step " << i;
    }
    EXPECT_EQ(c.size(), 2 * N);
    EXPECT_EQ(c.entries().front().key, key(2 * N));
}

// Generated keys against the rule itself, the first free "c{n}" from n =
// size, over unnamed and named additions (names that read as numbers of
// generated keys, far past the size too, and names that do not), removals
// anywhere and copies.
TEST_F(Collection, GeneratedKeysAreTheFirstFreeFromTheSize) {
    std::mt19937 random(5);
    ConstraintCollection c;
    std::vector<std::string> order;
    std::set<std::string> taken;
    auto numbered = [](std::size_t n) { return std::string(1, 'c').append(std::to_string(n)); };
    // Model of the rule: the taken set's size equals the collection's size, and the search stops
    // at the first "c{n}" that is not taken.
    auto first_free = [&] {
        for (std::size_t n = taken.size();; ++n)
            if (!taken.contains(numbered(n))) return numbered(n);
    };
    // Names that look like generated keys but never match one, since std::to_string writes no
    // leading zeros, sign or trailing text, plus two numbers past the 64-bit range.
    const std::vector<std::string> odd = {
        "c", "c00", "c07", "cc1", "c-1", "c1x", "c18446744073709551616", "c99999999999999999999999"};
    for (int round = 0; round < 4000; ++round) {
        // A choice of 0-3 adds an unnamed constraint, and 4-5 puts a named key (4 a numbered one
        // below 700, 5 an odd one). 6-8 removes an entry, and 9, or 6-8 on an empty list, replaces
        // c with a copy.
        const auto choice = random() % 10;
        std::string key;
        if (choice < 4) {
            key = first_free();
            ASSERT_EQ(c.add_constraint(le(1.0)), key) << round;
        } else if (choice < 6) {
            key = choice == 4 ? numbered(random() % 700) : odd[random() % odd.size()];
            // A taken key is skipped, which keeps the model and the collection in step.
            if (taken.contains(key)) continue;
            c.put(key, le(1.0, key));
        } else if (choice < 9 && !order.empty()) {
            // Mostly near the front, where removals leave taken keys past the size.
            const std::size_t at = choice == 6 ? random() % order.size() : random() % (order.size() / 8 + 1);
            c.remove_constraint(order[at]);
            taken.erase(order[at]);
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
            continue;
        } else {
            // Alternates a plain copy and a deep clone, so both must carry the key state across.
            c = round % 2 == 0 ? ConstraintCollection(c) : c.deep_clone(env);
            continue;
        }
        order.push_back(key);
        taken.insert(key);
    }
    EXPECT_EQ(keys(c), order);
}

TEST_F(Collection, AddingACollectionWithAPrefixStopsAtTheFirstFailure) {
    ConstraintCollection other;
    other.add_constraint(le(1.0, "x"));
    other.add_constraint(le(2.0, "y"));
    ConstraintCollection c;
    // Each key gets the prefix, and the stored constraint takes the prefixed key as its name.
    EXPECT_EQ(c.add_collection(other, "p_"), (std::vector<std::string>{"p_x", "p_y"}));
    EXPECT_EQ(c.get("p_y").name(), "p_y");

    ConstraintCollection d;
    d.add_constraint(le(0.0, "p_y"));
    // "p_x" is added before "p_y" collides, and it stays: entries added before the failure are
    // kept.
    EXPECT_THROW(d.add_collection(other, "p_"), VexaModelError);
    EXPECT_EQ(keys(d), (std::vector<std::string>{"p_y", "p_x"}));
}

TEST_F(Collection, VariablesComparatorsAndTypesInFirstSeenOrder) {
    ConstraintCollection c;
    c.add_constraint(Constraint(y * 2.0, Comparator::Le, 1.0, "a"));
    c.add_constraint(Constraint(x + y, Comparator::Eq, 1.0, "b"));
    c.add_constraint(Constraint(x * 1.0, Comparator::Le, 1.0, "c"));
    c.add_constraint(Constraint(x * 1.0, Comparator::Ge, 1.0, "d"));
    std::vector<VarId> ids;
    for (const VarRef& v : c.vars()) ids.push_back(v.id());
    // y is met first, in a, and x next, in b.
    EXPECT_EQ(ids, (std::vector<VarId>{y.id(), x.id()}));
    // c's Le repeats a's and is listed once, in first-seen order.
    EXPECT_EQ(c.ctypes(), (std::vector<Comparator>{Comparator::Le, Comparator::Eq, Comparator::Ge}));
    EXPECT_EQ(c.vtypes(), (std::vector<Vtype>{Vtype::Integer, Vtype::Binary}));
}

TEST_F(Collection, EqualityIgnoresOrderButNotSize) {
    ConstraintCollection ab, ba, a;
    ab.add_constraint(le(1.0, "a"));
    ab.add_constraint(le(2.0, "b"));
    ba.add_constraint(le(2.0, "b"));
    ba.add_constraint(le(1.0, "a"));
    a.add_constraint(le(1.0, "a"));
    EXPECT_TRUE(ab.eq(ba));
    EXPECT_TRUE(ab.equal_contents(ba));
    // A one-entry collection differs from a two-entry one in both directions.
    for (auto [p, q] : {std::pair{&a, &ab}, std::pair{&ab, &a}}) {
        EXPECT_FALSE(p->eq(*q));
        EXPECT_FALSE(p->equal_contents(*q));
    }
    // A deep copy is another environment: equal in content only.
    const ConstraintCollection copy = ab.deep_clone(env.deep_clone());
    EXPECT_FALSE(ab.eq(copy));
    EXPECT_TRUE(ab.equal_contents(copy));
    EXPECT_EQ(keys(copy), keys(ab));
    EXPECT_EQ(copy.get("b").rhs(), 2.0);
}

TEST_F(Collection, SubstitutionIsAllOrNothing) {
    const ArcEnv other = ArcEnv::make_default();
    const VarRef z = other.insert("z", Vtype::Binary);
    ConstraintCollection c;
    c.add_constraint(Constraint(x + y, Comparator::Le, 1.0, "a"));
    c.add_constraint(Constraint(z * 1.0, Comparator::Le, 1.0, "b"));  // another environment
    const ConstraintCollection before = c;
    // b's left side is from another environment, so the substitution fails and a, which could be
    // substituted, is left as it was.
    EXPECT_THROW(c.substitute(x, y * 2.0), VexaModelError);
    EXPECT_TRUE(c.eq(before));

    c.remove_constraint("b");
    c.substitute(x, y * 2.0);
    // x + y with x = 2y gives 3y.
    EXPECT_EQ(c.get("a").lhs().linear(y.id()), 3.0);
    // No left side holds x any more; a removed target still fails.
    env.remove(x);
    // With x removed from the environment, the error names it by its id.
    EXPECT_EQ(error_of([&] { c.substitute(x, y * 2.0); }), "VariableNotExisting: variable does not exist: 0");
}

TEST_F(Collection, DebugText) {
    ConstraintCollection c;
    // An empty collection prints an empty data map.
    EXPECT_EQ(c.debug(), "ConstraintCollection { data: {} }");
    c.add_constraint(le(1.0, "a"));
    const std::string text = c.debug();
    // rfind from position 0 checks the prefix; the full constraint text in between is not pinned.
    EXPECT_EQ(text.rfind("ConstraintCollection { data: {\"a\": Constraint { lhs: Expression {", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("name: \"a\", auto_name: false }} }")) << text;
}

}  // namespace
}  // namespace vexa
