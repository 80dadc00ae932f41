/*
 * Checks the text forms of a Solution and of its timing. fmt_string with py_sol options draws a
 * table of samples in a column or row layout, bounded by a line width, a cell width, a row count
 * and a name width, with the metadata placed before, after or hidden. dbg_string gives a one-line
 * summary instead. The tests also cover the number cell formatters, the order of the samples,
 * 128-bit decimal totals and RFC 3339 instants. Each expected string is compared whole or searched
 * for, so any change to spacing, ellipses or summary lines shows up here.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/io/solution_cells.hpp"
#include "engine/io/solution_text.hpp"
#include "engine/io/timing_text.hpp"
#include "engine/unwind/decimal.hpp"
#include "solution_fixtures.hpp"

namespace vexa {
namespace {

using soltest::make_solution;
using K = ColumnKind;

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Variables x (binary), y (integer), z (real); three samples, minimising.
Solution worked_example() {
    // The counts 2, 1 and 4 add up to the 7 in SUMMARY, and the three distinct rows give 3 unique
    // samples.
    Solution s = make_solution(
        {{"x", K::Binary, {1, 0, 1}}, {"y", K::Integer, {3, -2, 10}}, {"z", K::Real, {0.5, 12.25, 0.125}}}, {2, 1, 4});
    s.obj_values = {-1.5, 2.0, -3.0};
    s.feasible = Flags{true, false, true};
    return s;
}

// Takes the layout first but builds the aggregate with it last: line width, cell width, line
// count, name width, placement, then layout.
SolutionPrintOptions options(PrintLayout layout, std::uint64_t line, std::uint64_t col, std::uint64_t lines,
                             std::uint64_t name, ShowMetadata placement) {
    return SolutionPrintOptions{line, col, lines, name, placement, layout};
}

// Formats with py_sol, so the given options override the defaults that plain py uses.
std::string table(const Solution& s, const SolutionPrintOptions& o) { return fmt_string(s, FormatOpt::py_sol(o)); }

const char* const SUMMARY = "\n\nTotal samples: 7\nUnique samples: 3\nTotal variables: 3";

// Rows come in ascending objective order, so the minimising sense gives -3.0, -1.5, 2.0, that is
// samples 2, 0, 1. The raw column shows ? because no raw energies are set.
TEST(SolutionTable, ColumnLayout) {
    const Solution s = worked_example();
    const std::string expected = std::string(
                                     "x  y     z │ feas raw  obj count\n"
                                     "1 10 0.125 │    t   ? -3.0     4\n"
                                     "1  3   0.5 │    t   ? -1.5     2\n"
                                     "0 -2 12.25 │    f   ?  2.0     1") +
                                 SUMMARY;
    // Plain py output must equal py_sol with DEFAULT_SOLUTION_PRINT_OPTIONS, which pins down what
    // the defaults draw.
    EXPECT_EQ(fmt_string(s, FormatOpt::py()), expected);
    EXPECT_EQ(table(s, DEFAULT_SOLUTION_PRINT_OPTIONS), expected);

    // The metadata block and divider take 22 characters, and x and y bring the line to 26. z would
    // end at 32, past the width of 30, so " ..." takes its place and ends exactly at 30. A line
    // count of 2 keeps two rows and then adds "...".
    EXPECT_EQ(table(s, options(PrintLayout::Column, 30, 5, 2, 10, ShowMetadata::Before)),
              std::string("feas raw  obj count │ x  y    \n"
                          "   t   ? -3.0     4 │ 1 10 ...\n"
                          "   t   ? -1.5     2 │ 1  3 ...\n"
                          "...") +
                  SUMMARY);
    // Hiding the metadata drops the divider as well.
    EXPECT_EQ(table(s, options(PrintLayout::Column, 80, 5, 10, 10, ShowMetadata::Hide)), std::string("x  y     z\n"
                                                                                                     "1 10 0.125\n"
                                                                                                     "1  3   0.5\n"
                                                                                                     "0 -2 12.25") +
                                                                                             SUMMARY);
    // When the ellipsis would not fit either, it takes the last column's place.
    EXPECT_EQ(table(s, options(PrintLayout::Column, 7, 5, 1, 10, ShowMetadata::Hide)),
              std::string("x    \n1 ...\n...") + SUMMARY);
    // When not even the first column fits, the ellipsis stands alone.
    EXPECT_EQ(table(s, options(PrintLayout::Column, 22, 5, 1, 10, ShowMetadata::Before)),
              std::string("feas raw  obj count │    \n   t   ? -3.0     4 │ ...\n...") + SUMMARY);
}

TEST(SolutionTable, ColumnLayoutEdges) {
    const Solution empty = Solution::with_sense(Sense::Min);
    const std::string summary0 = "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0";
    // With no samples and no variables only the metadata heading is drawn. Before puts the divider
    // after it and After puts it first.
    EXPECT_EQ(table(empty, options(PrintLayout::Column, 80, 5, 10, 10, ShowMetadata::Before)),
              "feas raw obj count │" + summary0);
    EXPECT_EQ(table(empty, options(PrintLayout::Column, 80, 5, 10, 10, ShowMetadata::After)),
              "│ feas raw obj count" + summary0);
    // With everything hidden nothing precedes the summary, so the text still starts with its two
    // newlines.
    EXPECT_EQ(table(empty, options(PrintLayout::Column, 80, 5, 10, 10, ShowMetadata::Hide)), summary0);

    // Names cut without a mark; the heading is as wide as the column; a wide
    // integer in exponent form; order by count when nothing else tells.
    Solution s =
        make_solution({{"a_long_name", K::Integer, {123456, 7}}, {"spin", K::Spin, {-1, 1}}}, {1, 3}, Sense::Max);
    // Stop minus start is 11.5 - 10 = 1.5 s, shown as "Total: 1.5s". The timing block appears only
    // because timing is set. The 4 total samples are the counts 1 + 3.
    s.timing = Timing{{10, 0}, {11, 500'000'000}, 0.25};
    EXPECT_EQ(table(s, options(PrintLayout::Column, 80, 5, 10, 4, ShowMetadata::After)),
              "a_long_na spin │ feas raw obj count\n"
              "        7    1 │    ?   ?   ?     3\n"
              "1.23456e5   -1 │    ?   ?   ?     1\n\n"
              "Total samples: 4\nUnique samples: 2\nTotal variables: 2\n\n"
              "Timing:\nTotal: 1.5s\nQPU: 0.25s");
    // A timing that runs backwards totals 0.
    s.timing = Timing{{10, 1}, {10, 0}, std::nullopt};
    // Only the timing line is searched for, so the rest of the table is not pinned here.
    EXPECT_NE(fmt_string(s, FormatOpt::py()).find("\n\nTiming:\nTotal: 0s"), std::string::npos);
}

// Variables become rows and samples become columns, in the same objective order as the column
// layout. The labels are right-aligned to "raw energy", and the rule spans the 28 characters of
// the table, not the line width of 80.
TEST(SolutionTable, RowLayout) {
    const Solution s = worked_example();
    EXPECT_EQ(table(s, options(PrintLayout::Row, 80, 5, 10, 10, ShowMetadata::After)),
              std::string("         x     1     1     0\n"
                          "         y    10     3    -2\n"
                          "         z 0.125   0.5 12.25\n"
                          "────────────────────────────\n"
                          "  feasible     t     t     f\n"
                          "raw energy     ?     ?     ?\n"
                          " objective  -3.0  -1.5   2.0\n"
                          "     count     4     2     1") +
                  SUMMARY);
    // The labels take 10 characters and the first sample column 6, giving 16. A second sample
    // would reach 22, so " ..." ends the line at 20. Here the line count of 2 limits the variable
    // rows, not the samples.
    EXPECT_EQ(table(s, options(PrintLayout::Row, 20, 5, 2, 10, ShowMetadata::Before)),
              std::string("  feasible     t ...\n"
                          "raw energy     ? ...\n"
                          " objective  -3.0 ...\n"
                          "     count     4 ...\n"
                          "────────────────────\n"
                          "         x     1 ...\n"
                          "         y    10 ...\n"
                          "...") +
                  SUMMARY);
    // With the metadata hidden, the label column shrinks to the widest variable name.
    EXPECT_EQ(table(s, options(PrintLayout::Row, 80, 5, 10, 10, ShowMetadata::Hide)),
              std::string("x     1     1     0\n"
                          "y    10     3    -2\n"
                          "z 0.125   0.5 12.25") +
                  SUMMARY);
}

TEST(SolutionTable, RowLayoutEdges) {
    // Without columns: the labels, a rule as wide as they are, the summary.
    const Solution empty = Solution::with_sense(Sense::Min);
    const std::string summary0 = "\n\nTotal samples: 0\nUnique samples: 0\nTotal variables: 0";
    EXPECT_EQ(table(empty, options(PrintLayout::Row, 80, 5, 10, 10, ShowMetadata::Before)),
              "  feasible\nraw energy\n objective\n     count\n──────────\n" + summary0);
    EXPECT_EQ(table(empty, options(PrintLayout::Row, 80, 5, 10, 10, ShowMetadata::Hide)), summary0);
    // A full width between L - 3 and L still loses its last sample column.
    const Solution s = make_solution({{"x", K::Binary, {1, 0}}}, {1, 1});
    // The whole table would be 1 + 6 + 6 = 13 characters, yet a width of 13 gives "x     1 ..."
    // (11 characters). A width of 17 is enough for both samples.
    EXPECT_EQ(table(s, options(PrintLayout::Row, 13, 5, 10, 10, ShowMetadata::Hide)),
              "x     1 ...\n\nTotal samples: 2\nUnique samples: 2\nTotal variables: 1");
    EXPECT_EQ(table(s, options(PrintLayout::Row, 17, 5, 10, 10, ShowMetadata::Hide)),
              "x     1     0\n\nTotal samples: 2\nUnique samples: 2\nTotal variables: 1");
}

// Zero limits must still produce some text. Limits at UINT64_MAX with 70000-wide cells must stay
// under 2,000,000 characters and still show the value 12.25.
TEST(SolutionTable, ExtremeOptionsNeitherFailNorOverflow) {
    const Solution s = worked_example();
    for (PrintLayout layout : {PrintLayout::Column, PrintLayout::Row}) {
        for (ShowMetadata placement : {ShowMetadata::Before, ShowMetadata::After, ShowMetadata::Hide}) {
            EXPECT_FALSE(table(s, options(layout, 0, 0, 0, 0, placement)).empty());
            const std::string wide = table(s, options(layout, UINT64_MAX, 70000, UINT64_MAX, UINT64_MAX, placement));
            EXPECT_LT(wide.size(), 2'000'000u);
            EXPECT_NE(wide.find("12.25"), std::string::npos);
        }
    }
}

TEST(SolutionTable, SampleOrder) {
    Solution s = make_solution({{"x", K::Real, {0, 1, 2, 3, 4}}}, {1, 5, 2, 5, 1});
    // With no objectives, larger counts come first: the counts of 5 (samples 1 and 3), then 2
    // (sample 2), then 1 (samples 0 and 4), with ties kept in index order.
    EXPECT_EQ(sample_order(s), (std::vector<std::size_t>{1, 3, 2, 0, 4}));
    s.obj_values = {3.0, NaN, 1.0, 2.0, 1.0};
    // NaN ties everything on the objective and falls back to the count.
    s.raw_energies = {0.0, 0.0, 5.0, 0.0, 4.0};
    // Samples 4 and 2 tie on an objective of 1.0, and sample 4 comes first even though its count
    // is lower and its index higher. Its raw energy of 4 is below sample 2's 5.
    EXPECT_EQ(sample_order(s), (std::vector<std::size_t>{1, 4, 2, 3, 0}));
    // Feasible first; a maximisation puts the larger values first.
    s.sense = Sense::Max;
    s.obj_values = {3.0, 0.0, 1.0, 2.0, 1.0};
    s.feasible = Flags{false, true, true, true, true};
    // Sample 0 has the largest objective (3.0) but is infeasible, so it goes last. Samples 2 and 4
    // tie at 1.0 and now come out with 2 first.
    EXPECT_EQ(sample_order(s), (std::vector<std::size_t>{3, 2, 4, 1, 0}));
}

// Integers too wide for the cell switch to exponent form and keep every significant digit. For
// example, 123456 has 6 digits against a width of 5 and becomes 1.23456e5, even though that is
// wider than the cell.
TEST(SolutionTable, NumberCells) {
    const std::pair<std::int64_t, const char*> ints[] = {
        {123456, "1.23456e5"}, {1000000, "  1e6"}, {12345, "12345"}, {-1234, "-1234"}, {0, "0"}};
    for (const auto& [value, text] : ints) EXPECT_EQ(format_int_cell(value, 5), text);
    // -1500 needs 5 characters in a 4-wide cell, so it becomes -1.5e3.
    EXPECT_EQ(format_int_cell(std::int64_t{-1500}, 4), "-1.5e3");
    // The full unsigned range keeps all 20 digits in the mantissa.
    EXPECT_EQ(format_int_cell(std::uint64_t{18446744073709551615u}, 5), "1.8446744073709551615e19");

    const std::pair<double, const char*> floats[] = {
        {0.5, "0.5"},        {-3.0, "-3.0"},  {12.25, "12.25"}, {100.0, "100.0"}, {1234.5, "1.2e3"},
        {123456.0, "1.2e5"}, {NaN, "  NaN"},  {INF, "  inf"},   {-INF, " -inf"},  {0.125, "0.125"},
        {2.0, "2.0"},        {9.99, " 9.99"}, {1e-7, "0.0"},    {-0.4, "-0.4"},
    };
    // Integral floats keep ".0". The value 1234.5 needs 6 characters and is shortened to 1.2e3.
    // Magnitudes too small to show collapse to 0.0.
    for (const auto& [value, text] : floats) EXPECT_EQ(format_float_cell(value, 5), text) << value;
    EXPECT_EQ(format_float_cell(1000.0, 4), " 1e3");
    EXPECT_EQ(format_float_cell(1.5e-300, 4), "0.0");  // padded, then trimmed
}

TEST(SolutionSummary, FormListsEverything) {
    Solution s = make_solution({{"x", K::Binary, {1, 0}}, {"n", K::Integer, {3, 5}}}, {2, 1});
    s.obj_values = {-1.5, 4.0};
    s.feasible = Flags{true, false};
    s.constraints.insert("c0", {true, false});
    s.variable_bounds.insert("n", {true, false});
    s.variable_bounds.insert("x", {true, true});
    // The samples are listed as rows, with columns in variable order x then n, even though n's
    // bounds were inserted first. Objective values drop the ".0" here, while the table keeps it.
    // n_samples is 2 + 1.
    const std::string expected =
        "Solution(samples=[[1, 3], [0, 5]], obj_values=[-1.5, 4], raw_energies=None, counts=[2, 1], "
        "constraints=[{c0: True}, {c0: False}], variable_bounds=[[True, True], [True, False]], "
        "feasible=[True, False], runtime=None, n_samples=3, variable_names=[x, n], sense=Minimize)";
    EXPECT_EQ(dbg_string(s, FormatOpt::py()), expected);
    // Print options do not change the debug summary.
    EXPECT_EQ(dbg_string(s, FormatOpt::py_sol(SolutionPrintOptions{5, 1, 1, 1, ShowMetadata::Hide, PrintLayout::Row})),
              expected);

    // Missing objective values and feasibility show as None, and empty collections show as [].
    EXPECT_EQ(dbg_string(Solution::with_sense(Sense::Max), FormatOpt::py()),
              "Solution(samples=[], obj_values=None, raw_energies=None, counts=[], constraints=[], "
              "variable_bounds=[], feasible=None, runtime=None, n_samples=0, variable_names=[], sense=Maximize)");

    Solution timed = make_solution({{"r", K::Real, {2.0}}}, {5});
    timed.obj_values = {2.0};
    // A 2-second span prints as runtime=2. The real sample keeps its ".0" but the objective does
    // not.
    timed.timing = Timing{{100, 0}, {102, 0}, std::nullopt};
    const std::string text = dbg_string(timed, FormatOpt::py());
    EXPECT_NE(text.find("samples=[[2.0]], obj_values=[2], "), std::string::npos) << text;
    EXPECT_NE(text.find("runtime=2, n_samples=5,"), std::string::npos) << text;
    // A backwards span puts the error text in place of the runtime, whereas the table shows a
    // total of 0.
    timed.timing = Timing{{100, 1}, {100, 0}, std::nullopt};
    EXPECT_NE(dbg_string(timed, FormatOpt::py())
                  .find("runtime=internal VexaModel error: 'second time provided was later than self', "),
              std::string::npos);
}

// Rows are merged only when equal, so distinct rows may count more reads in
// total than 64 bits hold: both summaries show the exact total.
TEST(SolutionSummary, TotalPastSixtyFourBits) {
    constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
    // The counts add up to MAX + MAX + 2 = 2^65, which is 36893488147419103232 and does not fit in
    // 64 bits.
    const Solution s = make_solution({{"x", K::Binary, {0, 1, 1}}, {"y", K::Binary, {0, 0, 1}}}, {MAX, MAX, 2});
    EXPECT_TRUE(s.n_samples() == (static_cast<unsigned __int128>(MAX) + 1) * 2);
    EXPECT_NE(fmt_string(s, FormatOpt::py()).find("\n\nTotal samples: 36893488147419103232\n"), std::string::npos);
    EXPECT_NE(dbg_string(s, FormatOpt::py()).find(", n_samples=36893488147419103232, "), std::string::npos);

    std::string text;
    // append_decimal appends without clearing or a separator, so the 2^128 - 1 digits are followed
    // directly by the "0" from the zero value.
    append_decimal(text, ~static_cast<unsigned __int128>(0));
    append_decimal(text, static_cast<unsigned __int128>(0));
    EXPECT_EQ(text, "3402823669209384634633746074317682114550");
}

TEST(SolutionSummary, PlainModes) {
    const Solution s = make_solution({{"x", K::Binary, {1}}}, {1});
    EXPECT_EQ(dbg_string(s, FormatOpt::plain()),
              "Solution { samples: {\"x\": Binary(ColElement { data: [1] })}, counts: [1], raw_energies: None, "
              "obj_values: None, feasible: None, constraints: {}, variable_bounds: {}, timing: None, sense: Min }");
    // Plain mode has a debug form but no display form, so fmt_string fails with InternalFault.
    EXPECT_THROW(fmt_string(s, FormatOpt::plain()), InternalFault);
}

TEST(TimingText, Rfc3339Instants) {
    // A fraction of 250,000,000 ns prints as .25 with its trailing zeros trimmed. A zero fraction
    // is left out entirely.
    const Timing t{{1709285415, 250'000'000}, {1709285416, 0}, std::nullopt};
    const std::string expected = "Timing(start=2024-03-01T09:30:15.25Z, stop=2024-03-01T09:30:16Z, qpu=None)";
    EXPECT_EQ(fmt_string(t, FormatOpt::py()), expected);
    EXPECT_EQ(dbg_string(t, FormatOpt::py()), expected);
    // A negative second with nanoseconds counts back from the epoch. Years past 9999 grow to five
    // digits, and years before 1 carry a minus sign.
    const std::pair<Instant, const char*> instants[] = {
        {{0, 0}, "1970-01-01T00:00:00Z"},
        {{-1, 999'999'999}, "1969-12-31T23:59:59.999999999Z"},
        {{951782400, 1}, "2000-02-29T00:00:00.000000001Z"},
        {{-62135596800, 0}, "0001-01-01T00:00:00Z"},
        {{253402300800, 0}, "10000-01-01T00:00:00Z"},
        {{-62198755200, 0}, "-0001-01-01T00:00:00Z"},
    };
    for (const auto& [instant, text] : instants) {
        std::string out;
        append_rfc3339(out, instant);
        EXPECT_EQ(out, text);
    }
    // The extremes print without failing.
    std::string extreme;
    append_rfc3339(extreme, Instant{INT64_MIN, 0});
    append_rfc3339(extreme, Instant{INT64_MAX, 999'999'999});
    EXPECT_FALSE(extreme.empty());
    // The qpu value prints as a plain number when it is set.
    EXPECT_EQ(fmt_string(Timing{{0, 0}, {0, 0}, 0.5}, FormatOpt::py()),
              "Timing(start=1970-01-01T00:00:00Z, stop=1970-01-01T00:00:00Z, qpu=0.5)");
}

}  // namespace
}  // namespace vexa
