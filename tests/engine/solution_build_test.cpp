/*
 * Tests building and changing a Solution. It covers construction empty or from an environment,
 * checked column insertion and replacement, removal, and appending rows with push. It also covers
 * merging identical rows with aggregate, the per-row length rule reported by uneven_list, checked
 * setters, count overflow, and construction from a SampleTable. Most cases compare with == against
 * a saved copy to show that a refused change left everything as it was. Two long cases stress
 * removal order and repeated remove-and-add, the latter under a ten-second TimeLimit.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "engine/serializer/solution_record.hpp"
#include "solution_fixtures.hpp"
#include "time_limit.hpp"

namespace vexa {
namespace {

using soltest::failure;
using soltest::make_solution;
using soltest::stored;
using K = ColumnKind;

TEST(SolutionBuild, EmptyAndFromEnvironment) {
    const Solution empty = Solution::with_sense(Sense::Max);
    EXPECT_EQ(empty.sense, Sense::Max);
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_FALSE(empty.raw_energies || empty.obj_values || empty.feasible || empty.timing);

    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    env.invert(x);
    env.insert("y", Vtype::Integer);
    env.insert("s", Vtype::Spin);
    env.insert("r", Vtype::Real);
    // from_env lists the variables in insertion order, with each column kind taken from the type,
    // and the inverted x still appears as x. The result starts with no rows and the Min sense.
    const Solution s = Solution::from_env(env);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "y", "s", "r"}));
    EXPECT_EQ(s.samples.at(1).value.kind(), K::Integer);
    EXPECT_EQ(s.samples.at(3).value.kind(), K::Real);
    EXPECT_EQ(s.num_rows(), 0u);
    EXPECT_EQ(s.sense, Sense::Min);
}

TEST(SolutionBuild, AddColumnsCheckedAllOrNothing) {
    Solution s = Solution::with_sense(Sense::Min);
    const std::vector<double> good{0.0, 1.0000001, 0.9999999};
    // Values within the default tolerance of 0 or 1 are rounded, so 1.0000001 and 0.9999999 are
    // stored as 1.
    s.add_binary("x", good);
    EXPECT_EQ(stored(s, "x"), (std::vector<double>{0, 1, 1}));

    const std::vector<double> bad{0.0, 2.0};
    // One value out of range, 2.0, refuses the whole column: the existing x keeps its values and y
    // is never created.
    EXPECT_EQ(failure([&] { s.add_binary("x", bad); }, ErrorKind::SampleIncompatibleVtype),
              "sample contains incompatible variable assignments");
    EXPECT_EQ(stored(s, "x"), (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(failure([&] { s.add_binary("y", bad); }, ErrorKind::SampleIncompatibleVtype),
              "sample contains incompatible variable assignments");
    EXPECT_FALSE(s.samples.contains("y"));
    // A tolerance of 1.0 is refused with the Internal error kind, even though every value in good
    // is valid.
    EXPECT_EQ(failure([&] { s.add_spin("y", good, 1.0); }, ErrorKind::Internal),
              "internal VexaModel error: 'tol must be in [0.0, 1.0).'");

    // By variable type: Real ignores the tolerance, InvertedBinary adds nothing.
    s.add_col(Vtype::Real, "r", bad, 7.0);
    s.add_col(Vtype::InvertedBinary, "~x", bad, 7.0);
    // The Integer column accepts 2.0 as well and keeps the Integer kind.
    s.add_col(Vtype::Integer, "n", bad);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "r", "n"}));
    EXPECT_EQ(s.samples.find("n")->kind(), K::Integer);
}

TEST(SolutionBuild, ReplacingAColumnKeepsItsPlace) {
    Solution s = make_solution({{"a", K::Binary, {1}}, {"b", K::Binary, {0}}, {"c", K::Binary, {1}}}, {1});
    // Replacing a by name keeps it in first place and changes both its kind and its values.
    s.add_real("a", {2.5});
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.samples.at(0).value, Column(K::Real, {2.5}));
    // add_empty appends a column of the given kind that holds no values.
    s.add_empty(K::Spin, "d");
    EXPECT_EQ(s.samples.at(3).value, Column(K::Spin));
}

TEST(SolutionBuild, RemoveColumns) {
    Solution s = make_solution({{"a", K::Binary, {1}}, {"b", K::Spin, {-1}}, {"c", K::Binary, {1}}}, {1});
    EXPECT_FALSE(s.remove_col("zz"));
    const std::vector<std::string> names{"b", "zz"};
    // remove_cols returns one entry per name in order, with nothing for the absent zz.
    const auto removed = s.remove_cols(names);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0], Column(K::Spin, {-1}));
    EXPECT_FALSE(removed[1]);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"a", "c"}));
    EXPECT_TRUE(s.samples.contains("c"));
    EXPECT_FALSE(s.samples.contains("b"));
}

// Columns removed one at a time anywhere, against a plain list of names: the
// order, lookups by name and by position, copies and the stored form
// agree with a solution built afresh from the list.
TEST(SolutionBuild, ColumnsRemovedAnywhereAgreeWithAPlainList) {
    Solution s = Solution::with_sense(Sense::Min);
    std::vector<std::string> expected;
    // Each name is 'v' followed by its number, so the stored value can be checked against the
    // name.
    auto add = [&](int i) {
        expected.emplace_back(1, 'v').append(std::to_string(i));
        s.add_real(expected.back(), {static_cast<double>(i)});
    };
    auto expect_agrees = [&](const Solution& k) {
        ASSERT_EQ(k.variable_names(), expected);
        for (std::size_t p = 0; p < expected.size(); ++p) {
            ASSERT_EQ(k.samples.at(p).name, expected[p]);
            ASSERT_EQ(k.samples.position(expected[p]), std::optional<std::size_t>(p));
            ASSERT_EQ(stored(k, expected[p]).front(), std::stod(expected[p].substr(1)));
        }
    };
    int next = 0;
    for (; next < 300; ++next) add(next);
    s.counts = {1};
    std::mt19937 random(11);
    for (int round = 0; !expected.empty(); ++round) {
        // Rounds cycle through removing the first column, the last, and one at a random position,
        // so removal at both ends and in the middle is covered.
        const std::size_t at = round % 4 == 0 ? 0 : round % 4 == 1 ? expected.size() - 1 : random() % expected.size();
        ASSERT_TRUE(s.remove_col(expected[at]));
        EXPECT_FALSE(s.samples.contains(expected[at]));
        expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
        // Every ninth round appends a fresh column at the end, so adds interleave with removals.
        if (round % 9 == 0) add(next++);
        // Every thirteenth round with at least three columns left removes the second and the
        // middle name in one call, and both must exist.
        if (round % 13 == 0 && expected.size() >= 3) {
            const std::vector<std::string> names{expected[1], expected[expected.size() / 2]};
            for (const auto& removed : s.remove_cols(names)) ASSERT_TRUE(removed);
            std::erase_if(expected, [&](const std::string& name) { return name == names[0] || name == names[1]; });
        }
        // Every fortieth round checks that the solution, a copy of it, and a solution rebuilt from
        // the list agree on names, positions, values, equality and encoded bytes.
        if (round % 40 == 0) {
            ASSERT_NO_FATAL_FAILURE(expect_agrees(s));
            const Solution copy = s;
            ASSERT_NO_FATAL_FAILURE(expect_agrees(copy));
            Solution fresh = Solution::with_sense(Sense::Min);
            for (const std::string& name : expected) fresh.add_real(name, stored(s, name));
            fresh.counts = {1};
            EXPECT_TRUE(fresh == s);
            EXPECT_EQ(ser::encode_solution(fresh), ser::encode_solution(s));
        }
    }
    // After every column is gone, one more add checks that the emptied solution still takes
    // columns.
    add(next);
    ASSERT_NO_FATAL_FAILURE(expect_agrees(s));
}

// A column removed from between the others and added again, as a loop that
// replaces a column does (`remove_var`, `add_var`): the removed copies of
// its name must not slow its lookups.
TEST(SolutionBuild, AColumnRemovedAndAddedAgainCostsTheSameEveryTime) {
    // Each cycle adds k, appends a new column after it, then removes k again from just before the
    // newest column.
    constexpr int CYCLES = 128000;
    auto other = [](int i) { return std::string(1, 'a').append(std::to_string(i)); };
    Solution s = Solution::with_sense(Sense::Min);
    s.counts = {1};
    const std::vector<double> one = {1.0};
    const TimeLimit limit(std::chrono::seconds(10));
    for (int i = 0; i < CYCLES; ++i) {
        ASSERT_TRUE(s.change_col(Vtype::Real, "k", one));
        ASSERT_TRUE(s.change_col(Vtype::Real, other(i), std::vector<double>{static_cast<double>(i)}));
        ASSERT_TRUE(s.remove_col("k"));
        // Time is checked every thousand cycles, so the test fails early instead of running on
        // once lookups slow down.
        if (i % 1000 == 0 && limit.passed()) FAIL() << "too slow at cycle " << i;
    }
    ASSERT_EQ(s.samples.size(), std::size_t{CYCLES});
    EXPECT_FALSE(s.samples.contains("k"));
    // The surviving columns are exactly the others, each at a position equal to its cycle number.
    for (int i : {0, 1, CYCLES / 2, CYCLES - 1}) {
        EXPECT_EQ(s.samples.at(static_cast<std::size_t>(i)).name, other(i));
        EXPECT_EQ(s.samples.position(other(i)), std::optional<std::size_t>(i));
        EXPECT_EQ(stored(s, other(i)).front(), i);
    }
}

// Builds a SampleValues from name and assignment pairs, in the given order.
SampleValues sample(std::initializer_list<std::pair<const char*, Assignment>> values) {
    SampleValues out;
    for (const auto& [name, value] : values) out.insert(name, value);
    return out;
}

TEST(SolutionBuild, PushAppendsOrChangesNothing) {
    Solution s = make_solution({{"x", K::Binary, {1, 0}}, {"n", K::Integer, {3, 4}}}, {1, 1});
    // The new row's count 5 goes to the end of counts, and n gets the integer -2.
    s.push(sample({{"x", Assignment::binary(1)}, {"n", Assignment::integer(-2)}}), 5, 1.5);
    EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{1, 1, 5}));
    EXPECT_FALSE(s.raw_energies);  // an energy is kept only where energies are kept
    EXPECT_EQ(stored(s, "n"), (std::vector<double>{3, 4, -2}));

    // The second value has the wrong kind: nothing of the row is appended.
    s.raw_energies = std::vector<double>{0, 0, 0};
    const Solution before = s;
    EXPECT_EQ(failure([&] { s.push(sample({{"x", Assignment::binary(0)}, {"n", Assignment::real(1.0)}}), 2, 9.0); },
                      ErrorKind::Dtype),
              "invalid data type: real");
    EXPECT_TRUE(s == before);
    EXPECT_EQ(s.raw_energies->size(), 3u);

    // An unknown name becomes a one-row column at the end.
    s.push(sample({{"x", Assignment::binary(0)}, {"z", Assignment::spin(-1)}}), 1, 2.0);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "n", "z"}));
    EXPECT_EQ(stored(s, "z"), std::vector<double>{-1});
    // raw_energies is present now, so it takes the new row's energy 2.0.
    EXPECT_EQ(s.raw_energies, (std::vector<double>{0, 0, 0, 2.0}));
}

TEST(SolutionBuild, AggregateMergesIdenticalRowsIntoTheFirst) {
    Solution s = make_solution({{"a", K::Binary, {1, 0, 1}}, {"b", K::Binary, {0, 1, 0}}}, {2, 1, 5});
    s.obj_values = {1.0, 2.0, 3.0};
    s.raw_energies = {4.0, 5.0, 6.0};
    s.feasible = Flags{true, false, false};
    s.constraints.insert("c", {true, false, false});
    s.variable_bounds.insert("a", {true, true, false});
    // Rows 0 and 2 are equal, so row 2 merges into row 0: the counts add to 2 + 5 = 7 and every
    // other per-row list keeps row 0's entry.
    s.aggregate();
    EXPECT_EQ(stored(s, "a"), (std::vector<double>{1, 0}));
    EXPECT_EQ(stored(s, "b"), (std::vector<double>{0, 1}));
    EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{7, 1}));
    EXPECT_EQ(s.obj_values, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(s.raw_energies, (std::vector<double>{4.0, 5.0}));
    EXPECT_EQ(s.feasible, (Flags{true, false}));
    EXPECT_EQ(*s.constraints.find("c"), (Flags{true, false}));
    EXPECT_EQ(*s.variable_bounds.find("a"), (Flags{true, true}));
}

TEST(SolutionBuild, AggregateComparesValuesAsTheyPrint) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    Solution s = make_solution({{"r", K::Real, {0.0, -0.0, NaN, -NaN, 0.0, 1.0}}}, {1, 2, 3, 4, 5, 6});
    s.aggregate();
    ASSERT_EQ(s.num_rows(), 4u);
    // The two 0.0 rows give 1 + 5 = 6, -0.0 stays alone with 2, NaN and -NaN merge into 3 + 4 = 7,
    // and 1.0 keeps 6.
    EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{6, 2, 7, 6}));

    Solution distinct = make_solution({{"r", K::Real, {1, 2, 3}}}, {1, 1, 1});
    const Solution before = distinct;
    distinct.aggregate();
    EXPECT_TRUE(distinct == before);

    // A list too short for a row it must lose is a broken invariant.
    Solution short_counts = make_solution({{"r", K::Real, {1, 2, 1}}}, {1, 1});
    // Row 2 repeats row 0 but has no count of its own to merge.
    EXPECT_THROW(short_counts.aggregate(), InternalFault);
}

TEST(SolutionBuild, AggregateScalesToManyRows) {
    Solution s = Solution::with_sense(Sense::Min);
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < 20000; ++i) {
        a.push_back(i % 7);
        b.push_back(i % 3);
    }
    s.add_integer("a", a);
    s.add_integer("b", b);
    s.counts.assign(a.size(), 1);
    s.aggregate();
    // The pairs (i % 7, i % 3) repeat with period 21, so 20000 rows collapse to 21 whose counts
    // still sum to 20000.
    EXPECT_EQ(s.num_rows(), 21u);
    EXPECT_EQ(s.n_samples(), 20000u);
    EXPECT_EQ(stored(s, "a")[20], 6.0);  // first seen at i = 20
    EXPECT_EQ(stored(s, "b")[20], 2.0);
}

TEST(SolutionRows, EveryPerRowListHasOneEntryPerRow) {
    auto two_rows = [] {
        Solution s = make_solution({{"a", K::Binary, {1, 0}}, {"b", K::Real, {0.5, 1.5}}}, {1, 2});
        s.obj_values = {1.0, 2.0};
        s.feasible = Flags{true, false};
        s.constraints.insert("c", {true, false});
        return s;
    };
    // uneven_list names a per-row list whose length differs from the row count and gives that
    // length.
    EXPECT_FALSE(two_rows().uneven_list());
    struct Case {
        void (*spoil)(Solution&);
        const char* list;
        std::size_t length;
    };
    // Each case spoils one list of a two-row solution; the expected text names the list and its
    // wrong length, so an empty raw_energies reports length 0.
    const Case cases[] = {
        {[](Solution& s) { s.samples.at(1).value.stored_mut().push_back(2.5); }, "column b", 3},
        {[](Solution& s) { s.counts.pop_back(); }, "counts", 1},
        {[](Solution& s) { s.raw_energies = std::vector<double>{}; }, "raw_energies", 0},
        {[](Solution& s) { s.obj_values->push_back(3.0); }, "obj_values", 3},
        {[](Solution& s) { s.feasible = Flags{true}; }, "feasible", 1},
        {[](Solution& s) { s.constraints.get_or_insert("d"); }, "constraint d", 0},
        {[](Solution& s) { s.variable_bounds.insert("a", Flags{true}); }, "variable bound a", 1},
        // Without columns the counts set the rows.
        {[](Solution& s) {
             // With no columns, a third count makes three rows, so obj_values with its two entries
             // is the list out of line.
             s.remove_cols(s.variable_names());
             s.counts.push_back(1);
         },
         "obj_values", 2},
    };
    for (const Case& c : cases) {
        Solution s = two_rows();
        c.spoil(s);
        const std::optional<UnevenList> uneven = s.uneven_list();
        ASSERT_TRUE(uneven) << c.list;
        EXPECT_EQ(uneven->list, c.list);
        EXPECT_EQ(uneven->length, c.length) << c.list;
    }
    // Removing every column keeps the rows the counts give.
    Solution bare = two_rows();
    bare.remove_cols(bare.variable_names());
    EXPECT_EQ(bare.num_rows(), 0u);
    // num_rows reads 0 without columns, while row_count still gives 2 from the counts.
    EXPECT_EQ(bare.row_count(), 2u);
    EXPECT_FALSE(bare.uneven_list());
}

TEST(SolutionRows, CheckedChangesRefuseOtherLengthsAndChangeNothing) {
    Solution s = make_solution({{"x", K::Binary, {0, 1}}}, {1, 3});
    s.obj_values = {1.0, 2.0};
    s.remove_col("x");
    const Solution before = s;
    // After x is removed the counts alone fix two rows, so any length other than 2 is refused with
    // false and nothing changes.
    EXPECT_FALSE(s.set_obj_values(std::vector<double>{}));
    EXPECT_FALSE(s.set_raw_energies(std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_FALSE(s.change_col(Vtype::Binary, "z", std::vector<double>{1.0}));
    // The length check applies to InvertedBinary too, although it adds no column.
    EXPECT_FALSE(s.change_col(Vtype::InvertedBinary, "z", std::vector<double>{}));
    EXPECT_TRUE(s == before);

    EXPECT_TRUE(s.change_col(Vtype::Binary, "z", std::vector<double>{1.0, 0.0}));
    EXPECT_TRUE(s.set_raw_energies(std::vector<double>{4.0, 5.0}));
    EXPECT_TRUE(s.set_obj_values(std::nullopt));
    EXPECT_EQ(stored(s, "z"), (std::vector<double>{1, 0}));
    EXPECT_FALSE(s.uneven_list());
}

TEST(SolutionRows, AggregateRefusesACountPast64BitsAndChangesNothing) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    // Rows 0, 2 and 3 are equal, and (MAX - 2) + 2 + 1 = MAX + 1 overflows, so aggregate throws
    // and leaves the solution unchanged.
    Solution s = make_solution({{"x", K::Binary, {1, 0, 1, 1}}}, {MAX - 2, 7, 2, 1});
    s.obj_values = {1.0, 2.0, 3.0, 4.0};
    const Solution before = s;
    EXPECT_EQ(failure([&] { s.aggregate(); }, ErrorKind::Computation),
              "error during computation: a merged count exceeds 18446744073709551615");
    EXPECT_TRUE(s == before);
    // Reaching the largest count exactly is fine.
    s.counts = {MAX - 3, 7, 2, 1};
    s.aggregate();
    EXPECT_EQ(s.counts, (std::vector<std::uint64_t>{MAX, 7}));
    // merge_many reports the same overflow for two copies whose counts add past MAX.
    EXPECT_EQ(failure([&] { Solution::merge_many(std::vector<Solution>{before, before}); }, ErrorKind::Computation),
              "error during computation: a merged count exceeds 18446744073709551615");
}

TEST(SolutionRows, FromSamplesChecksTheTableAndMergesIdenticalSamples) {
    auto table = [] {
        SampleTable t;
        t.samples = {{{VarKey("a"), 1.0}, {VarKey("b"), 2.0}}, {{VarKey("a"), 1.0}, {VarKey("b"), 2.0}}};
        t.vtypes = std::vector<Vtype>{Vtype::Binary, Vtype::Integer};
        t.counts = std::vector<std::uint64_t>{2, 3};
        return t;
    };
    // The two samples are identical, so they merge into one row whose count is 2 + 3 = 5.
    const auto built = Solution::from_samples(table());
    ASSERT_TRUE(std::holds_alternative<Solution>(built));
    const Solution& s = std::get<Solution>(built);
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.counts, std::vector<std::uint64_t>{5});

    auto misfit = [](SampleTable t) { return std::get<SampleMisfit>(Solution::from_samples(std::move(t))); };
    SampleTable no_kinds = table();
    no_kinds.vtypes.reset();
    // Without vtypes the table is refused as NoEnvironment, not as a shape error.
    EXPECT_EQ(misfit(std::move(no_kinds)).kind, SampleMisfit::Kind::NoEnvironment);
    // Each case breaks one length in the table and expects a Shape misfit carrying the given
    // message.
    const std::pair<void (*)(SampleTable&), const char*> cases[] = {
        {[](SampleTable& t) { t.feasible = Flags{true}; }, "feasible length does not match number of samples."},
        {[](SampleTable& t) { t.samples[1].pop_back(); }, "samples have different lengths."},
        {[](SampleTable& t) { t.constraints = {{{"c", true}}, {{"d", true}}}; },
         "constraints length does not match number of samples."},
    };
    for (const auto& [spoil, message] : cases) {
        SampleTable t = table();
        spoil(t);
        const SampleMisfit refused = misfit(std::move(t));
        EXPECT_EQ(refused.kind, SampleMisfit::Kind::Shape);
        EXPECT_EQ(refused.message, message);
    }
    SampleTable wrapping = table();
    wrapping.counts = std::vector<std::uint64_t>{std::numeric_limits<std::uint64_t>::max(), 1};
    // Merging the two identical samples would add up to MAX + 1, which throws a Computation error
    // instead of returning a misfit.
    EXPECT_EQ(failure([&] { Solution::from_samples(std::move(wrapping)); }, ErrorKind::Computation),
              "error during computation: a merged count exceeds 18446744073709551615");
}

}  // namespace
}  // namespace vexa
