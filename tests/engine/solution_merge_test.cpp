/*
 * Checks Solution::merge_many and Solution::filter_by_mask. merge_many appends the rows of its
 * inputs in order and matches columns by name. Rows that repeat an earlier row's variable values
 * fold into it, summing counts. Per-row lists and flag maps are kept only where every input has
 * them. Inputs that differ in sense, variable names or column kind are refused. filter_by_mask
 * keeps the masked rows of every per-row list without folding.
 */
#include <gtest/gtest.h>

#include "solution_fixtures.hpp"

namespace vexa {
namespace {

using soltest::failure;
using soltest::make_solution;
using soltest::stored;
using K = ColumnKind;

// Two binary columns with every optional per-row list filled (obj 1.0, raw 2.0, all flags true),
// so a merge shows how each list is carried or dropped.
Solution evaluated(std::vector<double> x, std::vector<double> y, std::vector<std::uint64_t> counts) {
    Solution s = make_solution({{"x", K::Binary, x}, {"y", K::Binary, y}}, std::move(counts));
    const std::size_t n = x.size();
    s.obj_values = std::vector<double>(n, 1.0);
    s.raw_energies = std::vector<double>(n, 2.0);
    s.feasible = Flags(n, true);
    s.constraints.insert("c", Flags(n, true));
    s.variable_bounds.insert("x", Flags(n, true));
    return s;
}

TEST(SolutionMerge, NoInputsGiveTheEmptyMinimisingSolution) {
    const Solution merged = Solution::merge_many({});
    EXPECT_TRUE(merged == Solution::with_sense(Sense::Min));
    EXPECT_EQ(merged.sense, Sense::Min);
}

TEST(SolutionMerge, RowsAppendInInputOrderAndIdenticalRowsFold) {
    const Solution single = make_solution({{"x", K::Binary, {1, 1}}}, {1, 2});
    const Solution alone = Solution::merge_many(std::span(&single, 1));
    // Even a single input is folded: its two identical rows, with counts 1 and 2, become one row
    // of count 3.
    EXPECT_EQ(alone.counts, std::vector<std::uint64_t>{3});

    const Solution inputs[] = {
        evaluated({1, 0}, {0, 0}, {1, 2}),
        // Columns in the other order are matched by name.
        make_solution({{"y", K::Binary, {1, 0}}, {"x", K::Binary, {1, 1}}}, {4, 8}),
    };
    Solution second = inputs[1];
    second.obj_values = {5.0, 6.0};
    // The second input lacks raw_energies and adds a constraint the first input does not have.
    second.raw_energies.reset();
    second.feasible = Flags{false, false};
    second.constraints.insert("c", {false, true});
    second.constraints.insert("only_here", {true, true});
    const Solution both[] = {inputs[0], second};
    const Solution merged = Solution::merge_many(both);
    EXPECT_EQ(merged.variable_names(), (std::vector<std::string>{"x", "y"}));
    // Rows (1,0), (0,0), (1,1), (1,0): the last folds into the first.
    EXPECT_EQ(stored(merged, "x"), (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(stored(merged, "y"), (std::vector<double>{0, 0, 1}));
    // The row (1,0) from the second input folds into the first row, giving 1 + 8 = 9; (0,0) keeps
    // 2 and (1,1) keeps 4.
    EXPECT_EQ(merged.counts, (std::vector<std::uint64_t>{9, 2, 4}));
    // A folded row keeps its first occurrence's values: obj 1.0 and feasible true from the first
    // input, while the second input's 6.0 and false for that row are dropped.
    EXPECT_EQ(merged.obj_values, (std::vector<double>{1.0, 1.0, 5.0}));
    // One input has no raw_energies, so the merged solution has none.
    EXPECT_FALSE(merged.raw_energies);
    EXPECT_EQ(merged.feasible, (Flags{true, true, false}));
    // Flags survive for the names every input has.
    EXPECT_EQ(merged.constraints.size(), 1u);
    EXPECT_EQ(*merged.constraints.find("c"), (Flags{true, true, false}));
    // The "x" bounds exist only in the first input, so they are dropped, as only_here is.
    EXPECT_TRUE(merged.variable_bounds.empty());
}

TEST(SolutionMerge, Refusals) {
    const Solution xy = make_solution({{"x", K::Binary, {1}}, {"y", K::Binary, {1}}}, {1});
    const Solution xz = make_solution({{"x", K::Binary, {1}}, {"z", K::Binary, {1}}}, {1});
    const Solution x = make_solution({{"x", K::Binary, {1}}}, {1});
    const Solution max = make_solution({{"x", K::Binary, {1}}, {"y", K::Binary, {1}}}, {1}, Sense::Max);
    const Solution integer_y = make_solution({{"x", K::Binary, {1}}, {"y", K::Integer, {1}}}, {1});
    const Solution empty_integer_y = make_solution({{"x", K::Binary, {}}, {"y", K::Integer, {}}}, {});
    using E = ErrorKind;
    const std::pair<std::vector<Solution>, std::pair<E, std::string>> cases[] = {
        {{xy, xz},
         {E::UnsupportedOperation, "unsupported operation: solutions with different variables cannot be merged."}},
        {{xy, x},
         {E::UnsupportedOperation, "unsupported operation: solutions with different variables cannot be merged."}},
        {{xy, max},
         {E::UnsupportedOperation, "unsupported operation: solutions with different sense cannot be merged."}},
        {{xy, integer_y}, {E::Dtype, "invalid data type: integer"}},
        // Sense is checked before names.
        {{xy, max, xz},
         {E::UnsupportedOperation, "unsupported operation: solutions with different sense cannot be merged."}},
    };
    for (const auto& [inputs, expected] : cases)
        EXPECT_EQ(failure([&] { Solution::merge_many(inputs); }, expected.first), expected.second);

    // A column without values adds nothing, so its kind is not compared.
    const Solution pair[] = {xy, empty_integer_y};
    const Solution merged = Solution::merge_many(pair);
    // The merged y column keeps the first input's kind.
    EXPECT_EQ(merged.samples.find("y")->kind(), K::Binary);
}

TEST(SolutionMerge, TimingSpansAllInputsAndSumsQpu) {
    Solution a = make_solution({{"x", K::Binary, {1}}}, {1});
    Solution b = make_solution({{"x", K::Binary, {0}}}, {1});
    Solution c = make_solution({{"x", K::Binary, {1}}}, {1});
    a.timing = Timing{{10, 0}, {20, 0}, 0.5};
    b.timing = Timing{{5, 0}, {15, 0}, std::nullopt};
    const Solution ab[] = {a, b};
    // Start is the earliest start (5, from b) and end the latest end (20, from a). qpu sums the
    // inputs that have one, so 0.5 plus none is 0.5. The input order does not change the result.
    EXPECT_EQ(Solution::merge_many(ab).timing, (Timing{{5, 0}, {20, 0}, 0.5}));
    const Solution ba[] = {b, a};
    EXPECT_EQ(Solution::merge_many(ba).timing, (Timing{{5, 0}, {20, 0}, 0.5}));
    const Solution abc[] = {a, b, c};
    // c has no timing, so the merged solution has none.
    EXPECT_FALSE(Solution::merge_many(abc).timing);
    b.timing->qpu = 0.25;
    const Solution ab2[] = {a, b};
    // 0.5 + 0.25 = 0.75.
    EXPECT_EQ(Solution::merge_many(ab2).timing->qpu, 0.75);
}

TEST(SolutionFilter, KeepsTheMaskedRowsOfEveryList) {
    Solution s = evaluated({1, 0, 1}, {0, 0, 0}, {4, 5, 6});
    s.timing = Timing{{1, 0}, {2, 0}, std::nullopt};
    // Mask {true, false, true} keeps rows 0 and 2 of every list; timing is copied unchanged.
    const Solution kept = s.filter_by_mask({true, false, true});
    EXPECT_EQ(kept.counts, (std::vector<std::uint64_t>{4, 6}));
    EXPECT_EQ(stored(kept, "x"), (std::vector<double>{1, 1}));  // identical rows stay two rows
    EXPECT_EQ(kept.obj_values->size(), 2u);
    EXPECT_EQ(kept.feasible->size(), 2u);
    EXPECT_EQ(kept.constraints.find("c")->size(), 2u);
    EXPECT_EQ(kept.timing, s.timing);

    EXPECT_TRUE(s.filter_by_mask({true, true, true}) == s);
    // An all-false mask keeps the columns, the constraint names and the present lists, all with no
    // rows.
    const Solution none = s.filter_by_mask({false, false, false});
    EXPECT_EQ(none.variable_names(), s.variable_names());
    EXPECT_EQ(none.num_rows(), 0u);
    EXPECT_TRUE(none.obj_values && none.obj_values->empty());
    EXPECT_TRUE(none.constraints.find("c")->empty());

    // Masks one entry shorter or longer than the three rows are refused.
    for (const Flags& mask : {Flags{true, true}, Flags{true, true, true, true}})
        EXPECT_EQ(failure([&] { s.filter_by_mask(mask); }, ErrorKind::Computation),
                  "error during computation: The mask's length does not match the number of samples");
    Solution columnless = Solution::with_sense(Sense::Min);
    columnless.counts = {3};
    // The length check takes the row count from the columns, not from counts. With no columns that
    // count is 0, so {true} is refused while an empty mask passes and empties counts despite its
    // one entry.
    EXPECT_EQ(failure([&] { columnless.filter_by_mask({true}); }, ErrorKind::Computation),
              "error during computation: The mask's length does not match the number of samples");
    EXPECT_TRUE(columnless.filter_by_mask({}).counts.empty());
}

}  // namespace
}  // namespace vexa
