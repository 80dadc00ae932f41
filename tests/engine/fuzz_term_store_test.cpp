// The term stores under random sequences of insertions, merges, batch
// additions, scaling, negation and cleaning, checked after every step
// against a plain model (std::map, or a vector in insertion order) bit for
// bit, as the fuzz driver checks them (tests/fuzz/term_store_check.hpp): the
// same keys in the same order, the same bias bits (signed zeros and NaN
// included). The sizes reach past the chunk size of the sorted lists, so
// appends, chunk splits, per-item insertion and whole merges all occur.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/higher_order.hpp"
#include "engine/core/linear.hpp"
#include "engine/core/quadratic.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/term_store_check.hpp"

namespace vexa {
namespace {

using namespace fuzz;

// Biases from a small pool, so that sums cancel to 0.0 and -0.0 appear,
// with the special values now and then.
double random_bias(std::mt19937_64& random) {
    // Of the 16 cases, 11 give a multiple of 0.5 from -2.0 to 2.0, including +0.0. Sums of these
    // are exact, so 0.5 + -0.5 gives +0.0 and -0.0 + -0.0 stays -0.0. INFINITY plus -INFINITY
    // gives NaN.
    switch (random() % 16) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return random() % 2 ? INFINITY : -INFINITY;
    case 4: return 1e300;
    default: return (static_cast<int>(random() % 9) - 4) * 0.5;
    }
}

// A factor that keeps the values finite most of the time.
double random_factor(std::mt19937_64& random) {
    // Magnitudes never exceed 1, so scaling cannot overflow a finite bias. Zero factors test
    // signed zeros, and NaN spreads to every bias. The default case gives -1, -0.5, 0, 0.5 or 1.
    switch (random() % 8) {
    case 0: return 0.0;
    case 1: return -0.0;
    case 2: return -1.0;
    case 3: return std::numeric_limits<double>::quiet_NaN();
    default: return (static_cast<int>(random() % 5) - 2) * 0.5;
    }
}

// Ids clustered so that keys repeat, with a far tail that lands past the end.
VarId random_id(std::mt19937_64& random, VarId range) {
    // One id in eight falls in [range, range + 64), past the cluster; the rest fall in [0, range).
    // For range 40, the far ids are 40 to 103.
    return random() % 8 == 0 ? static_cast<VarId>(range + random() % 64) : static_cast<VarId>(random() % range);
}

// ---- Linear -----------------------------------------------------------------

std::vector<OneVarTerm> random_linear_items(std::mt19937_64& random, VarId range, std::size_t count) {
    // One batch in three is stably sorted by id, so both sorted and unsorted input reach
    // add_items. Because the sort is stable, repeated ids keep their relative order.
    std::vector<OneVarTerm> items(count);
    for (OneVarTerm& t : items) t = {random_id(random, range), random_bias(random)};
    if (random() % 3 == 0)
        std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.idx < b.idx; });
    return items;
}

// Each round runs 400 steps drawn from ten operations. Odd rounds use 40 ids, so keys repeat
// often; even rounds use 3000, so stores grow large.
TEST(FuzzTermStore, LinearMatchesAMap) {
    std::mt19937_64 random(1001);
    for (int round = 0; round < 6 * FUZZ_SCALE; ++round) {
        Linear linear;
        LinearModel model;
        const VarId range = round % 2 ? 40 : 3000;
        for (int step = 0; step < 400; ++step) {
            switch (random() % 10) {
            case 0:
            case 1:
            case 2: {
                const VarId id = random_id(random, range);
                const double bias = random_bias(random);
                linear.add(id, bias);
                model_add(model, id, bias);
                break;
            }
            case 3: {
                const VarId id = random_id(random, range);
                // at on an absent id creates the entry with bias 0.0. try_emplace mirrors this and
                // leaves an existing bias untouched.
                linear.at(id);
                model.try_emplace(id, 0.0);
                break;
            }
            case 4:
            case 5: {
                // A batch: few items into a big store, or many.
                std::vector<OneVarTerm> items = random_linear_items(random, range, random() % (random() % 2 ? 8 : 600));
                // The model adds the batch in stable id order, so a matching result requires
                // add_items to sum repeated ids in that same order. With 1e300 in the pool, a
                // different order can change the rounding.
                std::vector<OneVarTerm> sorted = items;
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return a.idx < b.idx; });
                for (const OneVarTerm& t : sorted) model_add(model, t.idx, t.bias);
                // items is moved only after the sorted copy was made from it.
                linear.add_items(std::move(items));
                break;
            }
            case 6: {
                Linear other;
                LinearModel other_model;
                for (auto n = random() % (random() % 2 ? 10 : 800); n > 0; --n) {
                    const VarId id = random_id(random, range);
                    const double bias = random_bias(random);
                    other.add(id, bias);
                    model_add(other_model, id, bias);
                }
                // One merge in four adds the store to itself. The model walks a copy so that each
                // entry adds its value from before the merge, doubling it.
                if (random() % 4 == 0) {
                    linear.add(linear);
                    const LinearModel copy = model;
                    for (const auto& [id, bias] : copy) model_add(model, id, bias);
                } else {
                    linear.add(other);
                    for (const auto& [id, bias] : other_model) model_add(model, id, bias);
                }
                break;
            }
            case 7: {
                const double factor = random_factor(random);
                linear.scale(factor);
                model_scale(model, factor);
                break;
            }
            case 8:
                // Negation flips the sign bit, so zeros and NaN change sign too, and the bit check
                // sees that.
                linear.negate();
                for (auto& [id, bias] : model) bias = -bias;
                break;
            default: {
                const VarId id = random_id(random, range);
                const auto it = model.find(id);
                // An id with no entry must read exactly as DEFAULT_BIAS.
                EXPECT_EQ(bias_bits(linear.get(id)), bias_bits(it == model.end() ? DEFAULT_BIAS : it->second));
                // is_zero must hold when every bias compares equal to 0.0, either sign, and also
                // when the store is empty. A NaN bias is never zero.
                const bool zero =
                    std::all_of(model.begin(), model.end(), [](const auto& p) { return p.second == 0.0; });
                EXPECT_EQ(linear.is_zero(), zero);
                // A copy must equal the original unless some bias is NaN, since NaN never compares
                // equal to itself.
                Linear copy = linear;
                const bool has_nan =
                    std::any_of(model.begin(), model.end(), [](const auto& p) { return std::isnan(p.second); });
                EXPECT_EQ(copy == linear, !has_nan);
                break;
            }
            }
            // After every step the whole store is compared with the model. On the first failure
            // the round and step are recorded and the round loop stops.
            const auto problem = linear_problem(linear, model);
            EXPECT_FALSE(problem) << *problem;
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "round " << round << " step " << step;
                return;
            }
        }
    }
}

// ---- Quadratic --------------------------------------------------------------

TEST(FuzzTermStore, QuadraticMatchesAMap) {
    // Eleven operations here. Ranges of 12 or 120 ids make pairs repeat; i may equal j.
    std::mt19937_64 random(2002);
    for (int round = 0; round < 6 * FUZZ_SCALE; ++round) {
        Quadratic q;
        QuadraticModel model;
        const VarId range = round % 2 ? 12 : 120;
        for (int step = 0; step < 400; ++step) {
            switch (random() % 11) {
            case 0:
            case 1:
            case 2: {
                const VarId i = random_id(random, range), j = random_id(random, range);
                const double bias = random_bias(random);
                q.add(i, j, bias);
                model.add(i, j, bias);
                break;
            }
            case 3: {
                const VarId i = random_id(random, range), j = random_id(random, range);
                // After at(i, j), reading with the ids swapped must give the model's value under
                // key_of(i, j). Lookup thus ignores the order of the two ids.
                q.at(i, j);
                model.at(i, j);
                EXPECT_EQ(bias_bits(q.get(j, i)), bias_bits(model.pairs[PairTerm::key_of(i, j)]));
                break;
            }
            case 4: {
                std::vector<PairTerm> items(random() % (random() % 2 ? 6 : 500));
                for (PairTerm& t : items)
                    t = {PairTerm::key_of(random_id(random, range), random_id(random, range)), random_bias(random)};
                std::vector<PairTerm> sorted = items;
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return a.key < b.key; });
                // The model sums the batch in stable key order, which add_items must match bit for
                // bit.
                for (const PairTerm& t : sorted) model.add(t.key, t.bias);
                model.forget_filled_rows();
                q.add_items(std::move(items));
                break;
            }
            case 5: {
                Quadratic other;
                QuadraticModel other_model;
                for (auto n = random() % 40; n > 0; --n) {
                    const VarId i = random_id(random, range), j = random_id(random, range);
                    const double bias = random_bias(random);
                    other.add(i, j, bias);
                    other_model.add(i, j, bias);
                }
                // In half the merges the other store is cleaned first. The model drops its zero
                // pairs to match, keeping NaN, since NaN is not equal to 0.0.
                if (random() % 2) {
                    other.clean();  // rows held empty on the other side do not carry over
                    std::erase_if(other_model.pairs, [](const auto& p) { return p.second == 0.0; });
                }
                // added is copied before the merge so that a self-merge adds the values from
                // before it.
                const bool self = random() % 4 == 0;
                const std::map<std::uint64_t, double> added = self ? model.pairs : other_model.pairs;
                q.add(self ? q : other);
                for (const auto& [key, bias] : added) model.add(key, bias);
                model.forget_filled_rows();
                break;
            }
            case 6: {
                const double factor = random_factor(random);
                q.scale(factor);
                model.scale(factor);
                break;
            }
            case 7:
                q.negate();
                for (auto& [key, bias] : model.pairs) bias = -bias;
                break;
            case 8: {
                // Cleaning removes every pair equal to 0.0, and the model mirrors this.
                q.clean();
                model.clean();
                break;
            }
            case 9: {
                // An empty store or one holding only zeros must report is_zero.
                const bool zero =
                    std::all_of(model.pairs.begin(), model.pairs.end(), [](const auto& p) { return p.second == 0.0; });
                EXPECT_EQ(q.is_zero(), zero);
                Quadratic copy = q;
                copy.clean();
                const bool has_nan = std::any_of(model.pairs.begin(), model.pairs.end(),
                                                 [](const auto& p) { return std::isnan(p.second); });
                // Dropping zero pairs never changes what the two-sided lookup sees.
                EXPECT_EQ(copy == q, !has_nan);
                // Equality is checked in both directions, since the cleaned copy may hold fewer
                // rows than q.
                EXPECT_EQ(q == copy, !has_nan);
                break;
            }
            default: {
                const VarId i = random_id(random, range), j = random_id(random, range);
                const auto it = model.pairs.find(PairTerm::key_of(i, j));
                EXPECT_EQ(bias_bits(q.get(i, j)), bias_bits(it == model.pairs.end() ? DEFAULT_BIAS : it->second));
                std::string debug;
                q.append_debug(debug);
                // rfind with start 0 returns 0 only when the text begins with the prefix: a
                // starts-with test.
                EXPECT_EQ(debug.rfind("Quadratic { adj: [", 0), 0u);
                break;
            }
            }
            // Full comparison after each step, stopping at the first failure as in the linear
            // test.
            const auto problem = quadratic_problem(q, model);
            EXPECT_FALSE(problem) << *problem;
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "round " << round << " step " << step;
                return;
            }
        }
    }
}

// ---- HigherOrder ------------------------------------------------------------

std::vector<VarId> random_ids(std::mt19937_64& random, VarId range) {
    // One to five ids, possibly repeated and unsorted.
    std::vector<VarId> ids(1 + random() % 5);
    for (VarId& id : ids) id = random_id(random, range);
    return ids;
}

// Odd rounds start from a store made with a capacity below 40. One round in three uses only 3 ids,
// so keys collide constantly.
TEST(FuzzTermStore, HigherOrderMatchesAnOrderedList) {
    std::mt19937_64 random(3003);
    for (int round = 0; round < 6 * FUZZ_SCALE; ++round) {
        HigherOrder h = round % 2 ? HigherOrder::with_capacity(random() % 40) : HigherOrder();
        HigherOrderModel model;
        const VarId range = round % 3 == 0 ? 3 : 10;
        for (int step = 0; step < 300; ++step) {
            switch (random() % 11) {
            case 0:
            case 1:
            case 2: {
                const std::vector<VarId> ids = random_ids(random, range);
                const double bias = random_bias(random);
                h.add(ids, bias);
                model.at(ids) += bias;
                break;
            }
            case 3: {
                // A key written out as text.
                std::vector<VarId> ids = random_ids(random, range);
                // key_text takes the ids sorted, so the text key names the same term as the
                // vector.
                std::sort(ids.begin(), ids.end());
                const double bias = random_bias(random);
                h.at_key(HigherOrder::key_text(ids)) += bias;
                model.at(ids) += bias;
                break;
            }
            case 4: {
                // An entry addressed through the store's own id pool.
                if (h.size() == 0) break;
                const std::size_t k = random() % h.size();
                // The ids are copied because the span from h.ids(k) points into the pool, which
                // later adds may move. The model keys the entry by this copy.
                const std::vector<VarId> ids(h.ids(k).begin(), h.ids(k).end());
                for (int n = 0; n < 40; ++n) {
                    // Grow the pool so that it moves while the span into it is read.
                    std::vector<VarId> fresh = random_ids(random, range + 50);
                    // Each pass takes a fresh span, so the test requires index k to keep naming
                    // the same entry after every insertion. It also requires at_sorted to read a
                    // span into the pool it may grow.
                    h.at_sorted(h.ids(k)) += 1.0;
                    model.at(ids) += 1.0;
                    // A zero-bias add with ids up to range + 50 adds new keys to grow the pool
                    // without changing any sum.
                    h.add(fresh, 0.0);
                    model.at(fresh) += 0.0;
                }
                break;
            }
            case 5: {
                HigherOrder other;
                HigherOrderModel other_model;
                // The other store gets at most 11 adds.
                for (auto n = random() % 12; n > 0; --n) {
                    const std::vector<VarId> ids = random_ids(random, range);
                    const double bias = random_bias(random);
                    other.add(ids, bias);
                    other_model.at(ids) += bias;
                }
                const bool self = random() % 4 == 0;
                // The model entries are copied before the merge, so a self-merge adds the values
                // from before it.
                const auto added = self ? model.entries : other_model.entries;
                h.add(self ? h : other);
                for (const auto& [ids, bias] : added) model.at(ids) += bias;
                break;
            }
            case 6: {
                const double factor = random_factor(random);
                h.scale(factor);
                model.scale(factor);
                break;
            }
            case 7:
                h.negate();
                for (auto& [ids, bias] : model.entries) bias = -bias;
                break;
            case 8:
                // Entries equal to 0.0 are dropped, either sign, while NaN stays, as the erase_if
                // predicate does in the model.
                h.clean();
                std::erase_if(model.entries, [](const auto& e) { return e.second == 0.0; });
                break;
            case 9: {
                const std::vector<VarId> ids = random_ids(random, range);
                // find gives null when the model holds no entry for these ids, and the lookup must
                // then give DEFAULT_BIAS.
                const double* held = model.find(ids);
                EXPECT_EQ(bias_bits(h.get(ids)), bias_bits(held ? *held : DEFAULT_BIAS));
                const bool zero = std::all_of(model.entries.begin(), model.entries.end(),
                                              [](const auto& e) { return e.second == 0.0; });
                EXPECT_EQ(h.is_zero(), zero);
                // The cleaned copy must still equal h unless a NaN is held, so equality ignores
                // zero entries.
                HigherOrder copy = h;
                copy.clean();
                const bool has_nan = std::any_of(model.entries.begin(), model.entries.end(),
                                                 [](const auto& e) { return std::isnan(e.second); });
                EXPECT_EQ(copy == h, !has_nan);
                break;
            }
            default: {
                // Keys that are not canonical read as absent, never as another term.
                static const char* const odd[] = {"",   "-",  "1-",         "-1",           "01",   "1--2", "2-1",
                                                  "+1", " 1", "4294967296", "1-4294967296", "1-2-", "a",    "1.0"};
                EXPECT_EQ(bias_bits(h.get_key(odd[random() % std::size(odd)])), bias_bits(DEFAULT_BIAS));
                break;
            }
            }
            // After each step the full store is compared with the ordered model, stopping at the
            // first failure.
            const auto problem = higher_order_problem(h, model);
            EXPECT_FALSE(problem) << *problem;
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "round " << round << " step " << step;
                return;
            }
        }
    }
}

}  // namespace
}  // namespace vexa
