/*
 * Tests the variable registry of an environment. The registry hands out ids from a counter that
 * only grows, keeps entries in insertion order and maps names to ids. Insert checks the name, then
 * for a duplicate, then the bounds, before it takes an id; the tests expect a failed insert to
 * leave the counter and the entries unchanged. Inverted binary partners are linked on both
 * records. A whole environment is copied under a new environment id, rebuilt from records with
 * validation, and tracks whether any variable has ever been removed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/expect_error.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

using test::failure;

// Collects names in entry order, so tests can compare the order the environment keeps after
// removals.
std::vector<std::string> names_of(const Environment& env) {
    std::vector<std::string> names;
    for (const auto& entry : env.entries()) names.push_back(entry.variable.name.str());
    return names;
}

// Same walk as names_of but for ids, which after removals are no longer 0 to n-1.
std::vector<VarId> ids_of(const Environment& env) {
    std::vector<VarId> ids;
    for (const auto& entry : env.entries()) ids.push_back(entry.id);
    return ids;
}

TEST(EnvRegistry, IdsAreHandedOutInOrderAndNeverReused) {
    Environment env;
    EXPECT_EQ(env.insert("a", Vtype::Binary), 0u);
    EXPECT_EQ(env.insert("b", Vtype::Binary), 1u);
    // Removing id 0 frees the name a but not the id, so the re-insert takes 2 and the counter
    // reaches 3.
    env.remove(0);
    EXPECT_EQ(env.insert("a", Vtype::Binary), 2u);
    EXPECT_EQ(env.next_idx(), 3u);
    EXPECT_EQ(ids_of(env), (std::vector<VarId>{1, 2}));
    EXPECT_FALSE(env.contains(VarId{0}));
    EXPECT_EQ(env.lookup("a"), 2u);
}

TEST(EnvRegistry, RemovingKeepsTheOrderOfTheOthers) {
    Environment env;
    for (const char* name : {"a", "b", "c", "d"}) env.insert(name, Vtype::Real);
    // Ids 0 to 3 went to a to d, so remove(1) drops b, and c and d keep ids 2 and 3 though their
    // positions shift.
    env.remove(1);
    EXPECT_EQ(names_of(env), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(env.next_idx(), 4u);
    EXPECT_FALSE(env.contains("b"));
    // Lookups by id still find the moved entries.
    EXPECT_EQ(env.get(2).name.str(), "c");
    EXPECT_EQ(env.get(3).name.str(), "d");
    // Removing the last entry and then the first leaves c alone, still reachable by id 2 through
    // both get and operator[].
    env.remove(3);
    env.remove(0);
    EXPECT_EQ(names_of(env), (std::vector<std::string>{"c"}));
    EXPECT_EQ(env[2].name.str(), "c");
}

TEST(EnvRegistry, RemovingManyAtOnceKeepsLookupsById) {
    Environment env;
    for (const char* name : {"a", "b", "c", "d", "e"}) env.insert(name, Vtype::Real);
    // remove_many takes a list of ids, here the second and fourth of five entries.
    const std::vector<VarId> gone{1, 3};
    env.remove_many(gone);
    EXPECT_EQ(names_of(env), (std::vector<std::string>{"a", "c", "e"}));
    EXPECT_FALSE(env.contains(VarId{1}));
    EXPECT_FALSE(env.contains(VarId{3}));
    EXPECT_EQ(env.get(2).name.str(), "c");
    EXPECT_EQ(env.get(4).name.str(), "e");
    // try_get reports a missing id with nullptr, where get fails.
    EXPECT_EQ(env.try_get(3), nullptr);
}

TEST(EnvRegistry, IndexesStayRightThroughManyRemovals) {
    Environment env;
    std::vector<std::string> alive;
    // The 2000 numbered names get ids 0 to 1999.
    for (int i = 0; i < 2000; ++i) alive.push_back(testing_support::numbered("v", i));
    for (const std::string& name : alive) env.insert(name, Vtype::Real);
    // Remove in a scrambled order, checking every survivor now and then.
    std::vector<std::string> removed;
    for (int step = 0; step < 1500; ++step) {
        // The position is step times 7919 modulo the survivor count. Step 0 removes position 0,
        // and step 1, with 1999 left, removes position 7919 mod 1999 = 1922.
        const std::size_t pick = (static_cast<std::size_t>(step) * 7919) % alive.size();
        env.remove(env.lookup(alive[pick]));
        removed.push_back(alive[pick]);
        alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(pick));
        // The full check runs only at steps 0, 250, ..., 1250, which is six passes over the
        // survivors after different numbers of removals.
        if (step % 250 != 0) continue;
        for (const std::string& name : alive) {
            VarId id = env.lookup(name);
            EXPECT_EQ(env.get(id).name.str(), name);
        }
    }
    for (const std::string& name : removed) EXPECT_FALSE(env.contains(name)) << name;
    EXPECT_EQ(names_of(env), alive);  // survivors keep their relative order
    // Removals never lower the counter, which stays at 2000 after 1500 removals.
    EXPECT_EQ(env.next_idx(), 2000u);
    // The 1500 removed names are free again and take fresh ids from 2000 up, bringing the size
    // back to 500 + 1500 = 2000.
    for (const std::string& name : removed) env.insert(name, Vtype::Binary);
    EXPECT_EQ(env.size(), 2000u);
    EXPECT_EQ(env.get(env.lookup(removed.front())).vtype, Vtype::Binary);
}

// A first character that is not alphabetic, the empty name included, fails with the start message.
// A later character outside the allowed set fails with the chars message.
TEST(EnvRegistry, NameRules) {
    const std::string start = "must start with an alphabetic character.";
    const std::string chars = "must only contain alphanumeric characters, '_', ',', ')' or '('";
    struct Case {
        std::string name;
        std::string reason;  // empty: accepted
    };
    const Case cases[] = {
        {"x_1", ""},    {"a(b,c)", ""}, {"Z9", ""},           {"x", ""},           {"", start},
        {"1x", start},  {"_x", start},  {"~x", start},        {"\xc3\xa9", start}, {"x y", chars},
        {"x-1", chars}, {"x.y", chars}, {"x\xc3\xa9", chars},
    };
    Environment env;
    for (const Case& c : cases) {
        // All accepted cases go into one environment, so their names must differ or they would
        // fail with VariableExists.
        if (c.reason.empty()) {
            EXPECT_NO_THROW(env.insert(c.name, Vtype::Binary)) << c.name;
        } else {
            // failure runs the call, expects the given ErrorKind and returns the message, which is
            // compared with the full text including the name.
            EXPECT_EQ(failure([&] { env.insert(c.name, Vtype::Binary); }, ErrorKind::VariableNameInvalid),
                      "variable name '" + c.name + "' invalid: " + c.reason);
        }
    }
}

TEST(EnvRegistry, ChecksRunInOrderAndAFailureChangesNothing) {
    Environment env;
    env.insert("x", Vtype::Integer);
    // A lower bound of 0.5 with no upper bound, which the test expects an Integer to reject.
    const LazyBounds half{Bound::bounded(0.5), std::nullopt};
    // A bad name is reported before anything else, a taken name before bounds.
    failure([&] { env.insert("1x", Vtype::Binary, half); }, ErrorKind::VariableNameInvalid);
    EXPECT_EQ(failure([&] { env.insert("x", Vtype::Integer, half); }, ErrorKind::VariableExists), "variable exists: x");
    failure([&] { env.insert("y", Vtype::Integer, half); }, ErrorKind::InvalidBounds);
    // A Spin fails even with default-constructed LazyBounds, not only with fractional ones.
    failure([&] { env.insert("y", Vtype::Spin, LazyBounds{}); }, ErrorKind::InvalidBounds);
    // None of the four failures used an id or added an entry, so y still gets id 1.
    EXPECT_EQ(env.next_idx(), 1u);
    EXPECT_EQ(env.size(), 1u);
    EXPECT_FALSE(env.contains("y"));
    EXPECT_EQ(env.insert("y", Vtype::Integer), 1u);
}

TEST(EnvRegistry, EveryVtypeCanBeInserted) {
    Environment env;
    // Each name is v joined with the vtype's text, such as vInvertedBinary, which is looked up
    // below.
    for (Vtype vtype : ALL_VTYPES) env.insert(testing_support::joined("v", to_string(vtype)), vtype);
    const Variable& inverted = env.get(env.lookup("vInvertedBinary"));
    EXPECT_EQ(inverted.vtype, Vtype::InvertedBinary);
    // An InvertedBinary inserted on its own gets bounds [0, 1] and no partner link.
    EXPECT_EQ(inverted.bounds, (Bounds{Bound::bounded(0.0), Bound::bounded(1.0)}));
    EXPECT_FALSE(inverted.partner.has_value());
    EXPECT_EQ(env.vtype_of("vSpin"), Vtype::Spin);
}

// User-facing lookups by name or id fail with VariableNotExisting. operator[], remove and
// insert_inverted on an unknown id raise InternalFault instead, and try_get and id_of return
// empty.
TEST(EnvRegistry, MissingNamesAndIds) {
    Environment env;
    env.insert("x", Vtype::Binary);
    EXPECT_EQ(failure([&] { env.lookup("foo"); }, ErrorKind::VariableNotExisting), "variable does not exist: foo");
    EXPECT_EQ(failure([&] { env.vtype_of("foo"); }, ErrorKind::VariableNotExisting), "variable does not exist: foo");
    EXPECT_EQ(failure([&] { env.get(7); }, ErrorKind::VariableNotExisting), "variable does not exist: 7");
    EXPECT_EQ(env.try_get(7), nullptr);
    EXPECT_FALSE(env.id_of("foo").has_value());
    EXPECT_THROW(env[7], InternalFault);
    EXPECT_THROW(env.remove(7), InternalFault);
    EXPECT_THROW(env.insert_inverted(7), InternalFault);
    EXPECT_EQ(env.size(), 1u);
}

TEST(EnvRegistry, InsertWithFallback) {
    Environment env;
    for (const char* name : {"a", "b", "c", "x"}) env.insert(name, Vtype::Binary);  // x has id 3
    // No list: the holder's id, [3], encodes to "Ef".
    VarId first = env.insert_with_fallback("x", Vtype::Binary, std::nullopt, std::nullopt);
    // The fallback is the requested name, an underscore and the encoded text. It is itself checked
    // for a clash, so the identical second call below fails.
    EXPECT_EQ(env.get(first).name.str(), "x_Ef");
    EXPECT_EQ(failure([&] { env.insert_with_fallback("x", Vtype::Binary, std::nullopt, std::nullopt); },
                      ErrorKind::VariableExists),
              "variable exists: x_Ef");
    VarId listed = env.insert_with_fallback("x", Vtype::Real, std::nullopt, std::vector<std::uint64_t>{1, 2, 3});
    EXPECT_EQ(env.get(listed).name.str(), "x_86Rf07");
    // An empty list encodes to nothing, which leaves only the trailing underscore.
    VarId empty = env.insert_with_fallback("x", Vtype::Binary, std::nullopt, std::vector<std::uint64_t>{});
    EXPECT_EQ(env.get(empty).name.str(), "x_");
    // A free name is used as it is; a bad name and bad bounds fail as in insert.
    VarId free = env.insert_with_fallback("y", Vtype::Binary, std::nullopt, std::vector<std::uint64_t>{9});
    EXPECT_EQ(env.get(free).name.str(), "y");
    failure([&] { env.insert_with_fallback("1x", Vtype::Binary, std::nullopt, std::nullopt); },
            ErrorKind::VariableNameInvalid);
    failure([&] { env.insert_with_fallback("w", Vtype::Binary, LazyBounds{}, std::nullopt); },
            ErrorKind::InvalidBounds);
    // Four originals, three fallbacks and y make 8; the two failed calls add nothing.
    EXPECT_EQ(env.size(), 8u);
}

TEST(EnvRegistry, InsertInvertedLinksBothRecords) {
    Environment env;
    VarId x = env.insert("x", Vtype::Binary);
    env.insert("y", Vtype::Real);
    VarId inv = env.insert_inverted(x);
    // y took id 1, so the partner gets the next id, 2.
    EXPECT_EQ(inv, 2u);
    const Variable& partner = env.get(inv);
    EXPECT_EQ(partner.name.str(), "~x");
    EXPECT_EQ(partner.vtype, Vtype::InvertedBinary);
    EXPECT_EQ(partner.bounds, (Bounds{Bound::bounded(0.0), Bound::bounded(1.0)}));
    EXPECT_EQ(partner.partner, x);
    EXPECT_EQ(env.get(x).partner, inv);
    // The partner name ~x is already taken, so a second inversion fails and uses no id.
    EXPECT_EQ(failure([&] { env.insert_inverted(x); }, ErrorKind::VariableExists), "variable exists: ~x");
    EXPECT_EQ(env.next_idx(), 3u);
}

TEST(EnvRegistry, OnlyBinaryVariablesInvert) {
    Environment env;
    // InvertedBinary is among the refused vtypes, so insert_inverted never makes a partner of a
    // partner.
    for (Vtype vtype : {Vtype::Spin, Vtype::Integer, Vtype::Real, Vtype::InvertedBinary}) {
        VarId id = env.insert(testing_support::joined("v", to_string(vtype)), vtype);
        EXPECT_EQ(failure([&] { env.insert_inverted(id); }, ErrorKind::InvalidInversion),
                  "invalid inversion: vtype " + std::string(to_string(vtype)) + " cannot be inverted");
    }
    EXPECT_EQ(env.size(), 4u);
}

// partner_or_insert_inverted returns an existing partner in either direction and creates one only
// for an unlinked Binary.
TEST(EnvRegistry, PartnerForTheInversionOperator) {
    Environment env;
    VarId x = env.insert("x", Vtype::Binary);
    VarId made = env.partner_or_insert_inverted(x);
    // The second call finds the link and makes no second partner.
    EXPECT_EQ(env.partner_or_insert_inverted(x), made);
    EXPECT_EQ(env.partner_or_insert_inverted(made), x);
    EXPECT_EQ(env.size(), 2u);
    // A directly inserted InvertedBinary has no partner to return and cannot be inverted.
    VarId lone = env.insert("z", Vtype::InvertedBinary);
    EXPECT_EQ(failure([&] { env.partner_or_insert_inverted(lone); }, ErrorKind::InvalidInversion),
              "invalid inversion: vtype InvertedBinary cannot be inverted");
    VarId n = env.insert("n", Vtype::Integer);
    // An Integer reports the not operator as unsupported, where insert_inverted reports
    // InvalidInversion.
    EXPECT_EQ(failure([&] { env.partner_or_insert_inverted(n); }, ErrorKind::UnsupportedOperation),
              "unsupported operation: not");
    // Here an unknown id is a user-facing VariableNotExisting, whereas insert_inverted raises
    // InternalFault for it.
    failure([&] { env.partner_or_insert_inverted(99); }, ErrorKind::VariableNotExisting);
}

TEST(EnvRegistry, RemovedPartnerIsReplacedOnTheNextInsertInverted) {
    Environment env;
    VarId x = env.insert("x", Vtype::Binary);
    VarId first = env.insert_inverted(x);
    env.remove(first);
    EXPECT_EQ(env.get(x).partner, first);  // removal leaves the link
    // Removing the partner freed the name ~x, so a new partner is made; it takes a fresh id and
    // replaces the stale link.
    VarId second = env.insert_inverted(x);
    EXPECT_NE(second, first);
    EXPECT_EQ(env.get(x).partner, second);
}

TEST(EnvRegistry, RunningOutOfIdsFailsInsteadOfWrapping) {
    // The counter starts one below the largest VarId, which leaves room for exactly one insert.
    const VarId last = std::numeric_limits<VarId>::max() - 1;
    Environment env = Environment::from_records({}, last);
    VarId x = env.insert("x", Vtype::Binary);
    EXPECT_EQ(x, last);
    EXPECT_EQ(env.next_idx(), std::numeric_limits<VarId>::max());
    // With the counter at the maximum, both calls fail with Internal instead of wrapping to 0, and
    // the failed inversion leaves x unlinked.
    failure([&] { env.insert("y", Vtype::Binary); }, ErrorKind::Internal);
    failure([&] { env.insert_inverted(x); }, ErrorKind::Internal);
    EXPECT_EQ(env.size(), 1u);
    EXPECT_FALSE(env.contains("y"));
    EXPECT_FALSE(env.get(x).partner.has_value());
}

TEST(EnvRegistry, EnvironmentIdsAreConsecutiveAndCopiesTakeANewOne) {
    Environment first;
    Environment second;
    // Each new environment takes the next environment id.
    EXPECT_EQ(second.id(), first.id() + 1);
    first.insert("x", Vtype::Binary);
    first.insert("y", Vtype::Integer, LazyBounds{Bound::bounded(-3), Bound::bounded(3)});
    first.remove(0);
    // deep_clone copies the entries, bounds and counter but takes a fresh environment id, and
    // later inserts into the copy do not reach first.
    Environment copy = first.deep_clone();
    EXPECT_GT(copy.id(), second.id());
    EXPECT_EQ(copy.next_idx(), first.next_idx());
    EXPECT_EQ(ids_of(copy), ids_of(first));
    EXPECT_EQ(names_of(copy), names_of(first));
    EXPECT_EQ(copy.get(1).bounds, first.get(1).bounds);
    copy.insert("z", Vtype::Real);
    EXPECT_FALSE(first.contains("z"));
    EXPECT_EQ(first.next_idx(), 2u);
}

TEST(EnvRegistry, AMovedFromEnvironmentIsEmptyButUsable) {
    Environment source;
    source.insert("x", Vtype::Binary);
    Environment moved = std::move(source);
    EXPECT_EQ(moved.lookup("x"), 0u);
    EXPECT_FALSE(source.contains("x"));  // NOLINT: use after move is the point
    // The entries go with the move, but the moved-from environment hands out id 1, so its counter
    // is not reset to 0.
    EXPECT_EQ(source.insert("y", Vtype::Binary), 1u);
    EXPECT_EQ(source.lookup("y"), 1u);
}

TEST(EnvRegistry, FromRecordsKeepsOrderAndRefusesBrokenRecords) {
    auto entry = [](VarId id, const char* name) {
        return Environment::Entry{id, Variable::make(name, Vtype::Binary, std::nullopt)};
    };
    // Entries keep the given order, not id order, and the second argument becomes the next id
    // handed out.
    Environment env = Environment::from_records({entry(4, "b"), entry(1, "a")}, 6);
    EXPECT_EQ(names_of(env), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(env.lookup("a"), 1u);
    EXPECT_EQ(env.insert("c", Vtype::Binary), 6u);

    // Each of these is refused as Decoding: a repeated id, a repeated name, an id not below the
    // next id, and a partner id that no record has.
    failure([&] { Environment::from_records({entry(1, "a"), entry(1, "b")}, 6); }, ErrorKind::Decoding);
    failure([&] { Environment::from_records({entry(1, "a"), entry(2, "a")}, 6); }, ErrorKind::Decoding);
    failure([&] { Environment::from_records({entry(6, "a")}, 6); }, ErrorKind::Decoding);
    Environment::Entry linked = entry(0, "a");
    linked.variable.partner = 9;
    failure([&] { Environment::from_records({linked}, 6); }, ErrorKind::Decoding);
}

// Every way to lose a variable clears the mark for good, and copies and
// moves carry it: callers skip checking ids against the environment while
// it is set.
TEST(EnvRegistry, NoneRemovedHoldsUntilAVariableIsGone) {
    auto entry = [](VarId id, const char* name) {
        return Environment::Entry{id, Variable::make(name, Vtype::Real, std::nullopt)};
    };
    // Records with ids 0 to n-1 and next id n count as none removed; a gap, like ids 0 and 2
    // below, does not.
    Environment whole = Environment::from_records({entry(0, "a"), entry(1, "b")}, 2);
    EXPECT_TRUE(whole.none_removed());
    EXPECT_FALSE(Environment::from_records({entry(0, "a"), entry(2, "b")}, 3).none_removed());
    EXPECT_TRUE(whole.deep_clone().none_removed());

    Environment one;
    for (const char* name : {"a", "b", "c"}) one.insert(name, Vtype::Real);
    Environment many = one.deep_clone();
    EXPECT_TRUE(one.none_removed());
    one.remove(1);
    const std::vector<VarId> gone{0, 2};
    many.remove_many(gone);
    // Both removal paths clear the mark. A later insert does not restore it, and clones and moves
    // keep it cleared.
    for (Environment* env : {&one, &many}) {
        env->insert("d", Vtype::Real);
        EXPECT_FALSE(env->none_removed());
        EXPECT_FALSE(env->deep_clone().none_removed());
        const Environment moved = std::move(*env);
        EXPECT_FALSE(moved.none_removed());
    }
}

TEST(EnvRegistry, IdenticalComparesTheWholeState) {
    Environment env;
    env.insert("x", Vtype::Binary);
    EXPECT_TRUE(env.identical(env));
    // identical includes the environment id, so a clone with equal contents still differs.
    EXPECT_FALSE(env.identical(env.deep_clone()));  // a new id
    // Bounds compare as numbers, so a NaN bound makes even itself differ.
    env.insert("r", Vtype::Real, LazyBounds{Bound::bounded(std::numeric_limits<double>::quiet_NaN()), std::nullopt});
    EXPECT_FALSE(env.identical(env));
}

}  // namespace
}  // namespace vexa
