/*
 * Checks the text helpers that print transformation trees: how many terminal columns a string
 * takes, padding to a width, one-line pass labels with a kind icon, indented pipeline blocks,
 * side-by-side if-else trees, the printed names of pass kinds and actions, and the running name
 * counters. Each test calls a helper with fixed input and compares the result with an exact
 * expected string, so any change in spacing or icons fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/transform/action.hpp"
#include "engine/transform/display_width.hpp"
#include "engine/transform/naming.hpp"
#include "engine/transform/pass_text.hpp"

namespace vexa {
namespace {

TEST(DisplayWidth, ColumnsOfTheTreeCharacters) {
    // Emoji-style symbols and wide ideographs take two columns and text-style symbols take one.
    // Combining marks and zero-width characters take none, and a modifier or joiner sequence
    // counts as a single two-column glyph, so the thumbs up with skin tone gives 2, not 4.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"", 0},
        {"abc", 3},
        {"\u2714", 1},                      // heavy check mark: text style
        {"\u274C", 2},                      // cross mark: emoji style
        {"\u2754", 2},                      // white question mark ornament
        {"\U0001F50E", 2},                  // magnifying glass
        {"\u2699\uFE0F", 2},                // gear with emoji presentation selector
        {"\u2699", 1},                      // gear alone: text style
        {"\U0001F6E2\uFE0F", 2},            // oil drum with selector
        {"\u2500\u2510\u2514\u251C", 4},    // box drawing
        {"\u65E5\u672C", 4},                // wide ideographs
        {"e\u0301", 1},                     // combining acute accent
        {"a\u200Bb", 2},                    // zero-width space
        {"\U0001F44D\U0001F3FD", 2},        // thumbs up with skin tone
        {"\U0001F468\u200D\U0001F469", 2},  // joined emoji
        {"\xFF"
         "a",
         2},  // a stray byte counts one column
    };
    // The failing text is streamed into the message so the case can be told apart.
    for (const auto& [text, columns] : cases) EXPECT_EQ(display_width(text), columns) << text;
}

TEST(DisplayWidth, FillNeverCuts) {
    std::string text = "\U0001F50E a";
    // The glass takes two columns, then the space and the a take one each, giving four; padding to
    // 7 therefore adds three spaces.
    fill_to_width(text, 7);
    EXPECT_EQ(text, "\U0001F50E a   ");
    // The text is now 7 columns wide, so a smaller target leaves it as it is instead of cutting
    // it, and a negative target does the same.
    fill_to_width(text, 2);
    EXPECT_EQ(text, "\U0001F50E a   ");
    fill_to_width(text, -5);
    EXPECT_EQ(text, "\U0001F50E a   ");
}

TEST(PassText, IconLinesAndPipelineBlocks) {
    std::string out;
    append_pass_line(out, PassKind::Transformation, "integer-to-binary");
    EXPECT_EQ(out, "\u2699\uFE0F integer-to-binary");
    out.clear();
    append_pass_line(out, PassKind::Analysis, "max-bias");
    EXPECT_EQ(out, "\U0001F50E max-bias");
    out.clear();
    append_pass_line(out, PassKind::MetaAnalysis, "m");
    EXPECT_EQ(out, "\U0001F9E0 m");

    out.clear();
    // An empty body still gets the newline and the two-space indent of its first line.
    append_pipeline_block(out, "p", "");
    EXPECT_EQ(out, "\U0001F6E2\uFE0F p\n  ");
    out.clear();
    // Every body line is indented by two spaces, so the nested block's own body line ends up four
    // deep.
    append_pipeline_block(out, "p", "a\n\U0001F6E2\uFE0F q\n  b");
    EXPECT_EQ(out, "\U0001F6E2\uFE0F p\n  a\n  \U0001F6E2\uFE0F q\n    b");
}

TEST(PassText, KindAndActionNames) {
    EXPECT_EQ(to_string(PassKind::MetaAnalysis), "MetaAnalysis");
    EXPECT_EQ(to_string(ActionType::DidAnalysisTransform), "DidAnalysisTransform");
    EXPECT_EQ(to_string(ActionType::DidNothing), "DidNothing");
    // Value 5 maps to DidNothing, while 6 and -1 give nullopt rather than an exception.
    EXPECT_EQ(action_from_value(5), ActionType::DidNothing);
    EXPECT_EQ(action_from_value(6), std::nullopt);
    EXPECT_EQ(action_from_value(-1), std::nullopt);
}

const std::string SEARCH = "\U0001F50E ";

TEST(IfElseTree, TwoColumnsSideBySide) {
    // Each branch is given as a label, its line count and its rendered body. The expected text
    // puts then lines and else lines on shared rows, pads the then side so the else side starts in
    // one column, and keeps the trailing spaces of that padding.
    std::string tree = ifelse_tree("c1", {"t", 2, SEARCH + "a\n" + SEARCH + "bb"}, {"o", 1, SEARCH + "c"});
    const std::string expected = "\u2754 c1 " + std::string() +
                                 "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2510\n"
                                 "   \u2514 \u2714  t       \u274C o   \n"
                                 "        \u251C " +
                                 SEARCH + "a     \u2514 " + SEARCH +
                                 "c\n"
                                 "        \u2514 " +
                                 SEARCH + "bb     ";
    EXPECT_EQ(tree, expected);
}

// With no lines on either side the tree shrinks to one header line.
TEST(IfElseTree, BothBranchesEmpty) { EXPECT_EQ(ifelse_tree("c", {"t", 0, ""}, {"o", 0, ""}), "\u2754 c (empty)"); }

TEST(IfElseTree, NegativeWidthsClampAtZero) {
    // An empty then branch (W = 0) beside a filled one, under a name far
    // longer than any then line.
    std::string tree = ifelse_tree("a-very-long-conditional-name", {"t", 0, ""}, {"o", 1, SEARCH + "c"});
    // The header gets only its corner, and the else column still begins after the then column,
    // because widths that would come out negative are taken as zero.
    const std::string expected =
        "\u2754 a-very-long-conditional-name \u2510\n"
        "   \u2514 \u2714  t     \u274C o\n"
        "           \u2514 " +
        SEARCH + "c";
    EXPECT_EQ(tree, expected);
}

TEST(IfElseTree, LongerThenBranchKeepsItsConnectors) {
    std::string tree = ifelse_tree("c", {"t", 3, "x\ny\nz"}, {"o", 1, "q"});
    // Skips the header row and the label row and keeps the body from the third line on.
    const auto body = tree.substr(tree.find("\n", tree.find("\n") + 1) + 1);
    // The then branch has three lines and the else branch one, so the rows below the else line
    // keep their then connectors and are padded to the then column width.
    EXPECT_EQ(body,
              "        \u251C x  \u2514 q\n"
              "        \u251C y   \n"
              "        \u2514 z   ");
}

TEST(Naming, CountersNumberInOrder) {
    // The counters are global and shared with the other tests, so only the step between
    // consecutive draws is checked, not an absolute value.
    std::uint64_t first = draw_pipeline_number();
    EXPECT_EQ(draw_pipeline_number(), first + 1);
    EXPECT_EQ(pipeline_name(first), "pipeline-" + std::to_string(first));
    std::string a = next_if_else_name();
    std::string b = next_if_else_name();
    ASSERT_EQ(a.rfind("if-else-", 0), 0u);
    // Offset 8 is the length of the if-else- prefix checked on the line above.
    EXPECT_EQ(std::stoull(b.substr(8)), std::stoull(a.substr(8)) + 1);
}

}  // namespace
}  // namespace vexa
