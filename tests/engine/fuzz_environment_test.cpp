// Random sequences of insertions, fallback insertions, inversions, removals
// and lookups on an environment, checked step by step against a plain model
// (a vector of records): the same records in the same order, every id and
// name found where it should be and nowhere else, failures of the expected
// kind that leave everything as it was (the model and the checks are the fuzz
// driver's, tests/fuzz/environment_check.hpp). Random names go through the
// name rules against a direct reading of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/error/error.hpp"
#include "engine/hashing/sqids.hpp"
#include "engine/unwind/fault.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/environment_check.hpp"

namespace vexa {
namespace {

using namespace fuzz;

// Mostly short valid names from a small alphabet (so that they collide),
// sometimes a random byte string.
std::string random_name(std::mt19937_64& random) {
    // Only six first letters, so generated names collide often and duplicate insertion gets
    // exercised.
    static const std::string letters = "abxyAB";
    // Most draws take from the first seven characters. The full set, which includes a two-byte
    // UTF-8 sequence that a single draw may split, is used one draw in four.
    static const std::string rest = "ab01_,()~ -.\xC3\xA9";
    std::string name;
    // One name in eight is zero to four arbitrary bytes, so empty and non-text names reach the
    // name checks.
    if (random() % 8 == 0) {
        name.resize(random() % 5);
        for (char& c : name) c = static_cast<char>(random() % 256);
        return name;
    }
    name += letters[random() % letters.size()];
    // Zero to two more characters follow the first.
    for (auto n = random() % 3; n > 0; --n) name += rest[random() % (random() % 4 == 0 ? rest.size() : 7)];
    return name;
}

// Draws the values 0 to 4 as a Vtype, and the model decides which of them insert accepts.
Vtype random_vtype(std::mt19937_64& random) { return static_cast<Vtype>(random() % 5); }

// Gives six outcomes: absent, unbounded, the integers -5 to 5, the quarters -1.25 to 1.25, NaN, or
// an infinity of either sign.
std::optional<Bound> random_side(std::mt19937_64& random) {
    switch (random() % 6) {
    case 0: return std::nullopt;
    case 1: return Bound::unbounded();
    case 2: return Bound::bounded(static_cast<double>(static_cast<int>(random() % 11) - 5));
    case 3: return Bound::bounded((static_cast<int>(random() % 11) - 5) / 4.0);
    case 4: return Bound::bounded(std::numeric_limits<double>::quiet_NaN());
    default: return Bound::bounded(random() % 2 ? INFINITY : -INFINITY);
    }
}

// Half the time there are no bounds. Otherwise each side is drawn on its own, so the lower side
// can exceed the upper one.
std::optional<LazyBounds> random_bounds(std::mt19937_64& random) {
    if (random() % 2) return std::nullopt;
    return LazyBounds{random_side(random), random_side(random)};
}

// Applies the same random operations to an Environment and to the EnvironmentModel, starting from
// empty, and compares them after every step. The seed fixes the whole sequence.
class EnvFuzz {
public:
    explicit EnvFuzz(std::uint64_t seed) : random_(seed) {}

    void run(int steps) {
        for (int step = 0; step < steps; ++step) {
            this->step();
            // The whole state is compared after each step, so a divergence is reported at the step
            // that caused it.
            const Problem problem = environment_problem(env_, model_);
            EXPECT_FALSE(problem) << *problem;
            // HasFailure also sees checks made inside step(). The run stops at the first failure,
            // because once the two sides differ every later step would fail too.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "at step " << step;
                return;
            }
        }
    }

private:
    VarId random_id() {
        // Three draws in four take a living id. Otherwise any id from 0 to next+1, which may be
        // removed, never issued, or past the next one.
        if (!model_.records.empty() && random_() % 4 != 0) return model_.records[random_() % model_.records.size()].id;
        return static_cast<VarId>(random_() % (model_.next + 2));
    }

    void step() {
        switch (random_() % 10) {
        case 0:
        case 1:
        case 2: {
            const std::string name = random_name(random_);
            const Vtype vtype = random_vtype(random_);
            const std::optional<LazyBounds> bounds = random_bounds(random_);
            // The model gives the expected error kind, or none. The environment must fail with
            // exactly that kind, or succeed when it does.
            const std::optional<ErrorKind> expected = model_.insert(name, vtype, bounds);
            std::optional<VarId> id;
            const std::optional<ErrorKind> got = kind_of([&] { id = env_.insert(name, vtype, bounds); });
            EXPECT_EQ(got, expected) << "insert " << debug_text(name);
            // On success the id must equal the one the model just appended, which keeps the ids of
            // the two in step.
            if (id) {
                EXPECT_EQ(*id, model_.records.back().id);
            }
            break;
        }
        case 3: {
            const std::string name = random_name(random_);
            const Vtype vtype = random_vtype(random_);
            const std::optional<LazyBounds> bounds = random_bounds(random_);
            std::optional<std::vector<std::uint64_t>> fallback;
            // Half the calls pass a two-number fallback, the rest pass none.
            if (random_() % 2) fallback = std::vector<std::uint64_t>{random_() % 100, random_() % 3};
            const std::optional<ErrorKind> expected = model_.insert_with_fallback(name, vtype, bounds, fallback);
            const std::optional<ErrorKind> got =
                kind_of([&] { env_.insert_with_fallback(name, vtype, bounds, fallback); });
            EXPECT_EQ(got, expected) << "insert_with_fallback " << debug_text(name);
            break;
        }
        case 4: {
            // An empty environment has nothing to invert, so the step does nothing.
            if (model_.records.empty()) return;
            // The record is drawn from all living records whatever their type, so refusals are
            // exercised as well.
            const VarId binary = model_.records[random_() % model_.records.size()].id;
            const std::optional<ErrorKind> expected = model_.insert_inverted(binary);
            EXPECT_EQ(kind_of([&] { env_.insert_inverted(binary); }), expected) << "insert_inverted " << binary;
            break;
        }
        case 5: {
            // The inversion operator: an existing link, else a new partner.
            const VarId id = random_id();
            std::optional<VarId> partner;
            const std::optional<ErrorKind> expected = model_.partner_or_insert_inverted(id, partner);
            std::optional<VarId> got_partner;
            // Both the error kind and the returned partner must match the model.
            EXPECT_EQ(kind_of([&] { got_partner = env_.partner_or_insert_inverted(id); }), expected);
            EXPECT_EQ(got_partner, partner);
            break;
        }
        case 6:
        case 7: {
            // One time in three the removal is skipped, so removals thin the environment without
            // emptying it.
            if (model_.records.empty() || random_() % 3 == 0) return;
            const std::size_t k = random_() % model_.records.size();
            // The id comes from a living record, and the model drops the record at the same
            // position k.
            env_.remove(model_.records[k].id);
            model_.remove(k);
            break;
        }
        case 8: {
            // Lookups of random names, living, removed and unknown.
            const std::string name = random_() % 2 && !model_.removed.empty()
                                         ? model_.removed[random_() % model_.removed.size()].name
                                         : random_name(random_);
            const Problem problem = lookup_problem(env_, model_, name);
            EXPECT_FALSE(problem) << *problem;
            break;
        }
        default: {
            // A copy, and a rebuild from the records, hold the same state.
            std::optional<Environment> rebuilt;
            const Problem problem = copies_problem(env_, model_, rebuilt);
            EXPECT_FALSE(problem) << *problem;
            // Half the time later steps run on the rebuilt environment, so state the rebuild lost
            // would show up in later comparisons.
            if (rebuilt && random_() % 2) env_ = std::move(*rebuilt);
            break;
        }
        }
    }

    std::mt19937_64 random_;
    Environment env_;
    EnvironmentModel model_;
};

TEST(FuzzEnvironment, RandomOperationSequencesMatchAModel) {
    // With FUZZ_SCALE at 1 this is twelve seeds of 300 steps. The loop stops at the first failing
    // seed so that SCOPED_TRACE names it.
    for (std::uint64_t seed = 1; seed <= 12 * FUZZ_SCALE; ++seed) {
        SCOPED_TRACE(seed);
        EnvFuzz(seed).run(300);
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(FuzzEnvironment, NameRulesOnRandomBytes) {
    std::mt19937_64 random(17);
    Environment env;
    for (int k = 0; k < 5000 * FUZZ_SCALE; ++k) {
        std::string name(random() % 6, '\0');
        // Three bytes in four are from 0x20 to 0x7F, the rest are any byte.
        for (char& c : name) c = static_cast<char>(random() % 4 ? 0x20 + random() % 0x60 : random() % 256);
        // The engine's name check and the driver's valid_name must agree on every name.
        EXPECT_EQ(!variable_name_problem(name).has_value(), valid_name(name)) << debug_text(name);
        // Read before the insert, since a successful insert makes the name present.
        const bool held = env.contains(name);
        const std::optional<ErrorKind> got = kind_of([&] { env.insert(name, Vtype::Real); });
        // An invalid name can only fail as invalid. A valid one fails only if it is already held.
        if (!valid_name(name))
            EXPECT_EQ(got, ErrorKind::VariableNameInvalid);
        else
            EXPECT_EQ(got, held ? std::optional<ErrorKind>(ErrorKind::VariableExists) : std::nullopt);
    }
}

TEST(FuzzEnvironment, ManyRemovalsKeepTheIndexesWhole) {
    // Long runs of removals at random places shift every later position;
    // the two indexes must follow through growth and backward-shift deletion.
    std::mt19937_64 random(3);
    Environment env;
    std::vector<std::pair<VarId, std::string>> alive;
    for (int round = 0; round < 6 * FUZZ_SCALE; ++round) {
        for (int k = 0; k < 400; ++k) {
            std::string name = "v";
            // Names such as v3_17 are unique across rounds, so every insert succeeds.
            name.append(std::to_string(round)).append(1, '_').append(std::to_string(k));
            alive.emplace_back(env.insert(name, Vtype::Binary), name);
        }
        // Removing 300 of each 400 new names makes the environment grow by 100 per round, so both
        // indexes see growth as well as deletions.
        for (int k = 0; k < 300; ++k) {
            const std::size_t at = random() % alive.size();
            env.remove(alive[at].first);
            EXPECT_FALSE(env.contains(alive[at].second));
            // alive is kept in insertion order with the removed entry erased, which entries() must
            // match position by position.
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ASSERT_EQ(env.size(), alive.size());
        // Each survivor is checked by position, by name and by id.
        for (std::size_t k = 0; k < alive.size(); ++k) {
            ASSERT_EQ(env.entries()[k].id, alive[k].first);
            ASSERT_EQ(env.id_of(alive[k].second), alive[k].first);
            ASSERT_NE(env.try_get(alive[k].first), nullptr);
        }
    }
}

TEST(FuzzEnvironment, RandomRecordsAreCheckedWhenRebuilt) {
    std::mt19937_64 random(11);
    for (int k = 0; k < 500 * FUZZ_SCALE; ++k) {
        std::vector<Environment::Entry> entries;
        // next is 0 to 7, while ids and partners reach 8, so some records lie past it.
        const VarId next = static_cast<VarId>(random() % 8);
        for (auto n = random() % 6; n > 0; --n) {
            // Single-letter names a to d, so duplicates are common.
            Variable v{default_bounds(Vtype::Binary), VarName(std::string(1, static_cast<char>('a' + random() % 4))),
                       std::nullopt, Vtype::Binary};
            if (random() % 3 == 0) v.partner = static_cast<VarId>(random() % 9);
            entries.push_back({static_cast<VarId>(random() % 9), std::move(v)});
        }
        bool ok = true;
        std::vector<VarId> ids;
        std::vector<std::string> names;
        for (const auto& e : entries) {
            // Records are accepted only when every id and partner is below next and no id or name
            // repeats. A partner need not be among the records.
            ok = ok && e.id < next && (!e.variable.partner || *e.variable.partner < next) &&
                 std::find(ids.begin(), ids.end(), e.id) == ids.end() &&
                 std::find(names.begin(), names.end(), e.variable.name.str()) == names.end();
            ids.push_back(e.id);
            names.push_back(e.variable.name.str());
        }
        std::optional<Environment> rebuilt;
        const std::optional<ErrorKind> got =
            kind_of([&] { rebuilt.emplace(Environment::from_records(entries, next)); });
        // Any record that breaks these rules makes from_records fail with a decoding error.
        EXPECT_EQ(got, ok ? std::nullopt : std::optional<ErrorKind>(ErrorKind::Decoding));
        if (rebuilt) {
            for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(rebuilt->id_of(names[i]), ids[i]);
            // Inserting continues at the stored next id.
            if (next < 8) {
                // "fresh" is not among the single-letter names, so the insert gets exactly the
                // stored next id.
                EXPECT_EQ(rebuilt->insert("fresh", Vtype::Real), next);
            }
        }
    }
}

TEST(FuzzEnvironment, IdsRunOutWithAnErrorNotAWrap) {
    // Starting two below the maximum leaves room for exactly two inserts.
    Environment env = Environment::from_records({}, std::numeric_limits<VarId>::max() - 2);
    EXPECT_EQ(env.insert("a", Vtype::Binary), std::numeric_limits<VarId>::max() - 2);
    EXPECT_EQ(env.insert("b", Vtype::Binary), std::numeric_limits<VarId>::max() - 1);
    // With the next id at the maximum, no further id is issued, and insert fails as an internal
    // error.
    EXPECT_EQ(kind_of([&] { env.insert("c", Vtype::Binary); }), ErrorKind::Internal);
    const VarId a = *env.id_of("a");
    // insert_inverted also needs a new id. Its failure must leave a without a partner and the size
    // at two.
    EXPECT_EQ(kind_of([&] { env.insert_inverted(a); }), ErrorKind::Internal);
    EXPECT_EQ(env.size(), 2u);
    EXPECT_FALSE(env.try_get(a)->partner.has_value());
}

}  // namespace
}  // namespace vexa
