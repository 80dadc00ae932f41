/*
 * Tests the term stores of an expression through their public methods: Linear holds one bias per
 * variable id, Quadratic holds one bias per pair of ids, and HigherOrder holds one bias per sorted
 * list of ids. Each test builds a store by calls in a fixed order. It then compares what the store
 * reads back with literal values, with a std::map model, or with the same items added one at a
 * time. The random tests use fixed seeds, so every run draws the same inputs and the exact
 * floating-point comparisons can be repeated.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/higher_order.hpp"
#include "engine/core/linear.hpp"
#include "engine/core/quadratic.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Used to check that a NaN bias is kept as an entry and that it makes a store unequal to itself,
// since NaN compares unequal to everything.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Flattens a Linear into (idx, bias) pairs in iteration order, so a whole store can be checked
// against one vector literal; the tests rely on iteration running in ascending idx.
std::vector<std::pair<VarId, double>> entries(const Linear& linear) {
    std::vector<std::pair<VarId, double>> out;
    for (const OneVarTerm& t : linear) out.emplace_back(t.idx, t.bias);
    return out;
}

// Takes any store that has append_debug(std::string&) and returns just the text that store appends
// to a fresh string.
std::string debug(const auto& store) {
    std::string out;
    store.append_debug(out);
    return out;
}

// Adding 0.0 or -0.0 to an absent id creates nothing, but adding +1 and then -1 leaves an entry
// that holds 0.0. operator== sees that entry and tells the store apart from an empty one, while
// is_zero only looks at values and is true for both.
TEST(ExprLinear, ZeroTermsAreSkippedButCancelledEntriesStay) {
    Linear linear;
    linear.add(5, 0.0);
    linear.add(5, -0.0);
    EXPECT_TRUE(linear.empty());
    linear.add(5, 1.0);
    linear.add(5, -1.0);
    EXPECT_EQ(entries(linear), (std::vector<std::pair<VarId, double>>{{5, 0.0}}));
    EXPECT_FALSE(linear == Linear());
    EXPECT_TRUE(linear.is_zero());
    EXPECT_TRUE(Linear().is_zero());
}

// get(7) on an absent id returns 0.0 and leaves size at 2, whereas at(7) inserts a 0.0 entry
// between ids 3 and 9 so the order stays ascending.
TEST(ExprLinear, WritableAccessInsertsAtItsPlaceAndReadsNever) {
    Linear linear;
    linear.add(9, 2.0);
    linear.add(3, 1.0);
    EXPECT_EQ(linear.get(7), 0.0);
    EXPECT_EQ(linear.size(), 2u);
    linear.at(7);
    EXPECT_EQ(entries(linear), (std::vector<std::pair<VarId, double>>{{3, 1.0}, {7, 0.0}, {9, 2.0}}));
}

// When both ids are the same, for_vars sums the coefficients: 1 + 2 gives {4: 3}, and 1 - 1 gives
// nothing. When the ids differ, a 0.0 coefficient still makes an entry, as {2, 0.0} shows.
TEST(ExprLinear, ForVars) {
    EXPECT_TRUE(Linear::for_vars(4, 4, 1.0, -1.0).empty());
    EXPECT_EQ(entries(Linear::for_vars(6, 2, 1.0, 0.0)), (std::vector<std::pair<VarId, double>>{{2, 0.0}, {6, 1.0}}));
    EXPECT_EQ(entries(Linear::for_vars(4, 4, 1.0, 2.0)), (std::vector<std::pair<VarId, double>>{{4, 3.0}}));
    EXPECT_TRUE(Linear::for_var(1, -0.0).empty());
}

// negate flips every entry, including the explicit zero made by at(2). That zero becomes -0.0,
// which only signbit can see because -0.0 == 0.0. scale(NaN) keeps the entry as NaN, while
// scale(-0.0) removes every entry instead of leaving zeros.
TEST(ExprLinear, ScalingAndNegation) {
    Linear linear;
    linear.add(1, 2.0);
    Linear neg = linear;
    neg.at(2);
    neg.negate();
    EXPECT_EQ(neg.get(1), -2.0);
    EXPECT_TRUE(std::signbit(neg.get(2)));  // 0.0 became -0.0 and stayed

    Linear nan = linear;
    nan.scale(NaN);
    EXPECT_EQ(nan.size(), 1u);
    EXPECT_TRUE(std::isnan(nan.get(1)));
    EXPECT_FALSE(nan == nan);

    linear.scale(-0.0);
    EXPECT_TRUE(linear.empty());
}

// Many entries in random order cross every chunk boundary and split; the
// result must equal a plain ordered map summing in the same order.
TEST(ExprLinear, RandomOrderInsertionsMatchAnOrderedMap) {
    // The seed is fixed at 7. There are 30,000 draws over 20,001 ids, so many ids repeat, and each
    // repeat must sum onto its entry in draw order.
    std::mt19937 rng(7);
    std::uniform_int_distribution<VarId> id(0, 20'000);
    std::uniform_real_distribution<double> bias(-1.0, 1.0);
    Linear linear;
    std::map<VarId, double> expected;
    for (int k = 0; k < 30'000; ++k) {
        const VarId i = id(rng);
        const double b = bias(rng);
        linear.add(i, b);
        // emplace reports fresh == false for a repeated id. The bias is then added after the
        // earlier ones, in the same order the store's add sees them, so the exact EXPECT_EQ holds.
        auto [it, fresh] = expected.emplace(i, b);
        if (!fresh) it->second += b;
    }
    ASSERT_EQ(linear.size(), expected.size());
    auto it = expected.begin();
    for (const OneVarTerm& t : linear) {
        EXPECT_EQ(t.idx, it->first);
        EXPECT_EQ(t.bias, it->second);
        ++it;
    }

    // A store merged into another, and items in any order, sum the same way.
    Linear other;
    std::vector<OneVarTerm> items;
    for (int k = 0; k < 10'000; ++k) {
        const VarId i = id(rng);
        const double b = bias(rng);
        other.add(i, b);
        items.push_back({i, b});
    }
    // merged gets each id's total from other, added once. expected is updated the same way, from
    // other's already-summed entries in ascending id order.
    Linear merged = linear;
    merged.add(other);
    Linear itemised = linear;
    itemised.add_items(items);
    // itemised is not checked against expected, because adding the raw items one at a time can
    // round differently from adding other's per-id totals.
    for (const OneVarTerm& t : other) {
        auto [pos, fresh] = expected.emplace(t.idx, t.bias);
        if (!fresh) pos->second += t.bias;
    }
    ASSERT_EQ(merged.size(), expected.size());
    it = expected.begin();
    for (const OneVarTerm& t : merged) {
        EXPECT_EQ(t.idx, it->first);
        EXPECT_EQ(t.bias, it->second);
        ++it;
    }
    // add_items adds item by item, so each id sums its items in their order.
    Linear one_by_one = linear;
    for (const OneVarTerm& t : items) one_by_one.add(t.idx, t.bias);
    // There are no NaN values here, so operator== gives a meaningful bit-for-bit comparison of the
    // two stores.
    EXPECT_TRUE(itemised == one_by_one);
}

// A store of one term keeps it inline; a second moves both to the heap form.
// Copies, moves, lookups, middle insertions and removals read the same in
// both forms and across the change.
TEST(ExprLinear, InlineAndChunkedFormsReadAlike) {
    // n runs from 0 to 4 and sets the store's size before 5 is added. For n = 0 the store ends
    // with one term; for n = 4 the ids 10, 8, 6, 4 are present and 5 lands between 4 and 6.
    for (std::size_t n = 0; n <= 4; ++n) {
        SCOPED_TRACE(n);
        Linear linear;
        std::map<VarId, double> model;
        for (std::size_t k = 0; k < n; ++k) {  // descending: each insertion goes first
            // For k = 0..3 this gives ids 10, 8, 6, 4 with biases 0.5, 1.5, 2.5, 3.5.
            const auto id = static_cast<VarId>(10 - 2 * k);
            linear.add(id, 0.5 + static_cast<double>(k));
            model[id] = 0.5 + static_cast<double>(k);
        }
        linear.add(5, 1.0);  // a middle insertion or an append
        // operator[] value-initialises a missing entry to 0.0, so the model holds 1.0 for id 5.
        // None of the ids 10 - 2k is 5.
        model[5] += 1.0;
        auto expect_model = [&](const Linear& l) {
            ASSERT_EQ(l.size(), model.size());
            auto it = model.begin();
            for (const OneVarTerm& t : l) {
                EXPECT_EQ(t.idx, it->first);
                EXPECT_EQ(t.bias, it->second);
                EXPECT_EQ(l.get(t.idx), t.bias);
                ++it;
            }
            // Id 7 is never inserted, because every id is even or 5, so get must fall back to
            // DEFAULT_BIAS.
            EXPECT_EQ(l.get(7), DEFAULT_BIAS);
        };
        expect_model(linear);
        Linear copy = linear;
        expect_model(copy);
        Linear moved = std::move(copy);
        expect_model(moved);
        EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from store is empty
        // Copy assignment into the moved-from store must bring back the full contents.
        copy = moved;
        expect_model(copy);
        // Emptying moved by a zero scale and then refilling it must leave copy unchanged, so copy
        // holds its own storage.
        moved.scale(0.0);
        EXPECT_TRUE(moved.empty());
        moved.add(3, 2.0);
        EXPECT_EQ(moved.get(3), 2.0);
        expect_model(copy);
    }
}

// add(2, 1) and add(1, 2) reach the same pair, which is held in row 1 and sums to 1.5 + 1.0 = 2.5.
// A 0.0 added to an existing pair changes nothing, and a 0.0 added to the absent pair (7, 8)
// creates nothing. The diagonal pair (3, 3) is held in row 3, so size counts 2 pairs.
TEST(ExprQuadratic, PairsAreHeldOnceInTheRowOfTheSmallerId) {
    Quadratic q;
    q.add(2, 1, 1.5);
    q.add(1, 2, 1.0);
    q.add(3, 3, 4.0);
    q.add(1, 2, 0.0);
    q.add(7, 8, 0.0);
    EXPECT_EQ(q.size(), 2u);
    EXPECT_EQ(q.get(1, 2), 2.5);
    EXPECT_EQ(q.get(2, 1), 2.5);
    EXPECT_EQ(q.get(3, 3), 4.0);
    EXPECT_EQ(debug(q),
              "Quadratic { adj: [TwoVarTerm { idx: 1, neighborhood: "
              "Neighborhood([OneVarTerm { idx: 2, bias: 2.5 }]) }, "
              "TwoVarTerm { idx: 3, neighborhood: Neighborhood([OneVarTerm { idx: 3, bias: 4.0 }]) }] }");
}

// at(1, 2) creates a zero entry. Quadratic equality treats zero and absent alike in both
// directions, unlike Linear's ==. clean drops the zero pair but keeps row 1 with an empty
// neighborhood.
TEST(ExprQuadratic, ZeroEntriesEqualAbsentOnesAndCleanLeavesTheRow) {
    Quadratic q;
    q.at(1, 2);
    EXPECT_TRUE(q == Quadratic());
    EXPECT_TRUE(Quadratic() == q);
    EXPECT_TRUE(q.has_pairs());
    q.clean();
    EXPECT_FALSE(q.has_pairs());
    EXPECT_EQ(debug(q), "Quadratic { adj: [TwoVarTerm { idx: 1, neighborhood: Neighborhood([]) }] }");
    // The row fills again with its first pair.
    q.add(1, 5, 1.0);
    EXPECT_EQ(debug(q),
              "Quadratic { adj: [TwoVarTerm { idx: 1, neighborhood: "
              "Neighborhood([OneVarTerm { idx: 5, bias: 1.0 }]) }] }");

    // Row 1, emptied by clean, is still visited. for_each_row goes by ascending row id, so row 0,
    // added after the clean, comes first.
    Quadratic rows;
    rows.at(1, 2);
    rows.add(3, 4, 1.0);
    rows.clean();
    rows.add(0, 5, 2.0);
    std::vector<VarId> row_ids;
    rows.for_each_row([&](VarId row, std::span<const OneVarTerm>) { row_ids.push_back(row); });
    EXPECT_EQ(row_ids, (std::vector<VarId>{0, 1, 3}));

    // b's extra nonzero pair makes the stores unequal in both directions, and the NaN pair makes a
    // unequal to itself.
    Quadratic a, b;
    a.add(1, 2, 1.0);
    b.add(1, 2, 1.0);
    b.add(3, 4, 2.0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    a.add(0, 9, NaN);
    EXPECT_FALSE(a == a);
}

// negate turns the zero pair from at(4, 5) into -0.0. scale(-0.0) removes every pair and every
// row, unlike clean, which keeps the rows.
TEST(ExprQuadratic, ScalingByZeroEmptiesAndNegationKeepsZeros) {
    Quadratic q;
    q.add(1, 2, 3.0);
    q.at(4, 5);
    q.negate();
    EXPECT_EQ(q.get(1, 2), -3.0);
    EXPECT_TRUE(std::signbit(q.get(4, 5)));
    q.scale(-0.0);
    EXPECT_EQ(q.size(), 0u);
    EXPECT_EQ(debug(q), "Quadratic { adj: [] }");
}

// Many items in any order, as the pairs of many products summed at once
// come: each pair sums its items in their order, as adding them one by one
// would, whether the rows they span are few (sorted by counting rows) or
// many (sorted by comparison). Biases of very different sizes make every
// other order of a pair's items round differently.
TEST(ExprQuadratic, ManyItemsInAnyOrderSumAsOneByOne) {
    // The seed is fixed at 11. The range of 60 ids gives few rows and the range of 50,000 gives
    // many. held starts with 300 pairs, so items also add onto existing pairs.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> bias(-1.0, 1.0);
    for (VarId ids : {VarId{60}, VarId{50'000}}) {
        std::uniform_int_distribution<VarId> id(0, ids - 1);
        Quadratic held;
        for (int k = 0; k < 300; ++k) held.add(id(rng), id(rng), bias(rng));
        std::vector<PairTerm> items;
        for (int k = 0; k < 20'000; ++k) {
            // Scales cycle through 1e16, 1 and 1e-16. Adding 1e-16 to 1e16 loses it entirely, so a
            // pair's sum depends on the order of its items. Every 50th item has a bias of 0.0.
            const double scale = k % 3 == 0 ? 1e16 : k % 3 == 1 ? 1.0 : 1e-16;
            // The two ids are drawn independently, so the first may be larger than the second or
            // equal to it; one_by_one gets them back through row() and col().
            items.push_back({PairTerm::key_of(id(rng), id(rng)), k % 50 == 0 ? 0.0 : bias(rng) * scale});
        }
        Quadratic one_by_one = held;
        for (const PairTerm& t : items) one_by_one.add(t.row(), t.col(), t.bias);
        Quadratic itemised = held;
        itemised.add_items(items);
        // Streaming ids into the message shows which id range failed.
        EXPECT_TRUE(itemised.identical(one_by_one)) << ids << " ids";
    }
}

// Keys sort the ids and keep repeats, so {3, 1, 3} becomes "1-3-3". {12, 3, 7} and {7, 12, 3}
// share the key "3-7-12" and sum to 2. get_key matches the text exactly, so the unsorted "7-3-12"
// and the padded "03-7-12" find nothing. Empty text, an empty field, or no ids throw
// InternalFault.
TEST(ExprHigherOrder, KeysSortIdsAndKeepRepeats) {
    HigherOrder h;
    const VarId a[] = {3, 1, 3};
    h.add(a, 2.0);
    const VarId b[] = {12, 3, 7};
    const VarId c[] = {7, 12, 3};
    h.add(b, 1.0);
    h.add(c, 1.0);
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h.get_key("1-3-3"), 2.0);
    EXPECT_EQ(h.get_key("3-7-12"), 2.0);
    EXPECT_EQ(h.get_key("7-3-12"), 0.0);
    EXPECT_EQ(h.get_key("03-7-12"), 0.0);
    EXPECT_EQ(h.degree(), 3u);
    EXPECT_EQ(HigherOrder::key_text(h.ids(1)), "3-7-12");
    EXPECT_EQ(HigherOrder::contribs("3-7-12"), (std::vector<VarId>{3, 7, 12}));
    EXPECT_THROW(HigherOrder::contribs(""), InternalFault);
    EXPECT_THROW(HigherOrder::contribs("1--2"), InternalFault);
    EXPECT_THROW(h.at(std::span<const VarId>()), InternalFault);
}

// Unlike Linear and Quadratic, a 0.0 bias here creates an entry, which counts in size and degree.
// degree reports the most ids in any entry: 4, then 3 once clean drops the zero four-id entry. An
// empty store has no degree and throws.
TEST(ExprHigherOrder, ZeroBiasCreatesAnEntryAndCounts) {
    HigherOrder h;
    const VarId four[] = {1, 2, 3, 4};
    const VarId three[] = {5, 6, 7};
    h.add(four, 0.0);
    EXPECT_EQ(h.size(), 1u);
    EXPECT_TRUE(h.is_zero());
    h.add(three, 2.0);
    EXPECT_EQ(h.degree(), 4u);
    EXPECT_FALSE(h.is_zero());
    h.clean();
    EXPECT_EQ(h.size(), 1u);
    EXPECT_EQ(h.degree(), 3u);
    EXPECT_THROW(HigherOrder().degree(), InternalFault);
}

// The smallest id of {1000 - k, k, 2k + 1} is always k, so the 500 keys all differ. Every key with
// k % 3 == 0 gets bias 0.0.
TEST(ExprHigherOrder, InsertionOrderSurvivesGrowthCleanAndNegation) {
    HigherOrder h;
    std::vector<std::vector<VarId>> keys;
    for (VarId k = 0; k < 500; ++k) {
        keys.push_back({1000 - k, k, 2 * k + 1});
        h.add(keys.back(), k % 3 == 0 ? 0.0 : double(k));
    }
    auto order = [](const HigherOrder& store) {
        std::vector<std::vector<VarId>> out;
        store.for_each([&](std::span<const VarId> ids, double) { out.emplace_back(ids.begin(), ids.end()); });
        return out;
    };
    std::vector<std::vector<VarId>> sorted = keys;
    for (auto& k : sorted) std::sort(k.begin(), k.end());
    EXPECT_EQ(order(h), sorted);
    HigherOrder neg = h;
    neg.negate();
    EXPECT_EQ(order(neg), sorted);
    h.clean();
    std::vector<std::vector<VarId>> kept;
    for (std::size_t k = 0; k < sorted.size(); ++k)
        if (k % 3 != 0) kept.push_back(sorted[k]);
    // for_each keeps insertion order through copying, negation and clean. clean removes exactly
    // the 167 zero entries.
    EXPECT_EQ(order(h), kept);
    // Kept position j comes from k = j / 2 * 3 + j % 2 + 1: j = 0, 1, 2, 3 give k = 1, 2, 4, 5,
    // and the bias is double(k).
    for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(h.get(kept[k]), double(k / 2 * 3 + k % 2 + 1));
}

// The zero entry u in b does not break equality in either direction, and a NaN entry makes a
// unequal to itself. scale(0.0) empties the store, even though adding a zero creates entries.
TEST(ExprHigherOrder, EqualityIsTwoSidedWithAbsentAsZero) {
    HigherOrder a, b;
    const VarId t[] = {1, 2, 3};
    const VarId u[] = {4, 5, 6};
    a.add(t, 1.0);
    b.add(t, 1.0);
    b.add(u, 0.0);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(b == a);
    b.add(u, 1.0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(b == a);
    a.add(u, NaN);
    EXPECT_FALSE(a == a);
    HigherOrder zeroed = b;
    zeroed.scale(0.0);
    EXPECT_TRUE(zeroed.empty());
}

// Linear's debug text lists terms in idx order with floats always written with a decimal point,
// such as 2.0; HigherOrder's text shows the sorted key "1-2-3".
TEST(ExprTermStores, DebugTexts) {
    Linear linear;
    linear.add(3, 1.5);
    linear.add(4, 2.0);
    EXPECT_EQ(debug(linear), "Linear { biases: [OneVarTerm { idx: 3, bias: 1.5 }, OneVarTerm { idx: 4, bias: 2.0 }] }");
    EXPECT_EQ(debug(Linear()), "Linear { biases: [] }");
    HigherOrder h;
    const VarId t[] = {3, 1, 2};
    h.add(t, -1.0);
    EXPECT_EQ(debug(h), "HigherOrder { entries: {\"1-2-3\": -1.0} }");
}

}  // namespace
}  // namespace vexa
