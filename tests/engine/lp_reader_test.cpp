// The LP grammar: tokens, sections, constraints spread over lines, bounds
// forms and the reader's error texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/translate/lp_reader.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/translate/text.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::lp {
namespace {

// Tokens as one line: numbers in the shared number form, names as written.
std::string show(const LpTokens& tokens, const std::vector<std::string>& names) {
    std::string out;
    for (const LpToken& token : tokens) {
        if (!out.empty()) out += ' ';
        switch (token.kind) {
        case LpToken::Kind::Number: out += number_text(token.number); break;
        case LpToken::Kind::Identifier: out += names.at(token.variable); break;
        case LpToken::Kind::Plus: out += '+'; break;
        case LpToken::Kind::Minus: out += '-'; break;
        case LpToken::Kind::Times: out += '*'; break;
        case LpToken::Kind::Caret: out += '^'; break;
        case LpToken::Kind::OpenParen: out += '('; break;
        case LpToken::Kind::CloseParen: out += ')'; break;
        }
    }
    return out;
}

// The tokens of an expression text, shown.
std::string show_tokens(std::string_view text) {
    LpNames names;
    const LpTokens tokens = tokenize(text, names);
    return show(tokens, std::move(names).take_names());
}

// The names that a type list of `lp` holds.
std::unordered_set<std::string> listed(const ParsedLp& lp, const std::vector<bool>& list) {
    std::unordered_set<std::string> names;
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k]) names.insert(lp.variables.at(k));
    return names;
}

// The message of the Translation error that `action` throws.
template <class Action>
std::string translation_error(Action&& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Translation);
        return error.display();
    }
    ADD_FAILURE() << "no error";
    return {};
}

TEST(LpTokenizer, TokensOfExpressions) {
    const struct {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"2 x + 3 y", "2 x + 3 y"},
        {"3x", "3 x"},
        {"1e-5 x", "0.00001 x"},
        {"2.5E3y", "2500 y"},
        {"2e", "2 e"},
        {"2ex", "2 ex"},
        {"x_1 - .5 y2", "x_1 - 0.5 y2"},
        {"x ^ 2 * y", "x ^ 2 * y"},
        {"[ x ^ 2 + 2 x * y ] / 2", "( 0.5 * ( x ^ 2 + 2 x * y ) )"},
        {"[ x * y ]", "( x * y )"},
        {"[ x ]/2 + y", "( 0.5 * ( x ) ) + y"},
        {"[ x ] 2", "( x ) 2"},
        {"\xC3\xA9t\xC3\xA9 + \xC2\xAA\xC2\xB2", "\xC3\xA9t\xC3\xA9 + \xC2\xAA\xC2\xB2"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(show_tokens(c.text), c.tokens) << c.text;
}

TEST(LpTokenizer, RefusesWhatIsOutsideTheGrammar) {
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"x\ty", "translation error: Unexpected character: \t"},
        {"[ x ] / 4", "translation error: Unexpected character: /"},
        {"[ x", "translation error: Unclosed bracket: no ']' follows the '['"},
        {"[ x ] / 2 + [ y * z", "translation error: Unclosed bracket: no ']' follows the '['"},
        {"[ a [ b ] / 2", "translation error: Nested bracket: a '[' inside brackets"},
        {std::string(200000, '[') + "x] / 2", "translation error: Nested bracket: a '[' inside brackets"},
        {"(x) ]", "translation error: Unopened bracket: the ']' closes no '['"},
        {"_x", "translation error: Unexpected character: _"},
        {"x # y", "translation error: Unexpected character: #"},
        {std::string("x\0y", 3), "translation error: Unexpected character: "},
        {"1.2.3 x", "translation error: Invalid number: 1.2.3"},
        {". x", "translation error: Invalid number: ."},
        {"x \xE2\x80\x83", "translation error: Unexpected character: \xE2\x80\x83"},
        {"x \xFF", "translation error: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        const std::string message = translation_error([&] { show_tokens(c.text); });
        EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << c.text;
    }
}

// Long texts, whose lists grow to the tokens counted before they are read,
// make the tokens that reading them alone makes, in every layout and around
// the lengths where the counting of their words meets its edges; the list
// given back holds no room its tokens leave empty. One room serves them all,
// as in the reader.
TEST(LpTokenizer, LongTextsReadAsShortOnes) {
    // Each term with its variable's number in place of the N.
    const std::string_view layouts[] = {
        " + 3 xN", "+xN", " +3.5e+1xN -y", " + [ 2 xN * y ] / 2", " - [xN]/2", "   + 2    xN   ",
    };
    LpTokens room;
    for (const std::string_view layout : layouts) {
        const std::size_t at = layout.find('N');
        for (const std::size_t length : {std::size_t{16384 - 17}, std::size_t{16384 + 5}, std::size_t{70001}}) {
            std::string text;
            for (std::size_t k = 0; text.size() < length; ++k) {
                text += layout.substr(0, at);
                text += std::to_string(k % 97);
                text += layout.substr(at + 1);
            }
            LpNames alone_names, room_names;
            const LpTokens alone = tokenize(text, alone_names);
            LineMap map;
            LineMap::Cursor lines(map, 0);
            const LpTokens read = tokenize_utf8(text, room_names, lines, 0, room);
            EXPECT_TRUE(std::ranges::equal(read, alone)) << layout << " " << length;
            EXPECT_EQ(read.capacity(), read.size()) << layout << " " << length;
        }
    }
}

// A long text that the tokenizer refuses part way holds no more room than
// the tokens before its fault take, grown from nothing, whatever the fault;
// one that reads holds no more than its own tokens take.
TEST(LpTokenizer, LongTextsTakeRoomOnlyForTheTokensTheyMake) {
    const struct {
        std::string_view fault;
        std::string_view message;  // empty: the text reads
    } cases[] = {
        {"", ""},
        {"[ 2 a * b ] / 2", ""},
        {"2[ a ]", ""},
        {"@", "Unexpected character: @"},
        {"1.2.3", "Invalid number: 1.2.3"},
        {"x[1]", "variable name 'x[1]' cannot be read from LP text"},
        {"[ a", "Unclosed bracket: no ']' follows the '['"},
    };
    for (const auto& c : cases) {
        // 21,000 tokens before the fault, and ten times as many after it.
        std::string text;
        for (std::size_t k = 0; k < 77'000; ++k) {
            if (k == 7'000) (text += ' ') += c.fault;
            text += " + 3 x" + std::to_string(k % 97);
        }
        LpNames names;
        LineMap map;
        LineMap::Cursor lines(map, 0);
        LpTokens room;
        if (c.message.empty()) {
            const LpTokens read = tokenize_utf8(text, names, lines, 0, room);
            EXPECT_LE(std::max(read.capacity(), room.capacity()), std::bit_ceil(read.size())) << c.fault;
        } else {
            const std::string message = translation_error([&] { tokenize_utf8(text, names, lines, 0, room); });
            EXPECT_NE(message.find(c.message), std::string::npos) << c.fault << ": " << message;
            EXPECT_LE(room.capacity(), std::size_t{1} << 15) << c.fault;
        }
    }
}

// A long text laid out as writers lay it out, signs glued to their numbers
// and halvings written "]/2" included, takes room for its tokens and no
// more: refused at its last word, its list holds the tokens before it.
TEST(LpTokenizer, WritersLayoutsTakeRoomForTheirTokens) {
    const std::string_view layouts[] = {" + 3 xN", " +3 xN", " -2 xN +4 y", " + [ 2 xN * y ] / 2",
                                        " +1 xN +[ +2 xN * y ]/2"};
    for (const std::string_view layout : layouts) {
        const std::size_t at = layout.find('N');
        std::string text;
        for (std::size_t k = 0; text.size() < 400'000; ++k) {
            text += layout.substr(0, at);
            text += std::to_string(k % 97);
            text += layout.substr(at + 1);
        }
        LpNames alone_names, names;
        const std::size_t tokens = tokenize(text, alone_names).size();
        LineMap map;
        LineMap::Cursor lines(map, 0);
        LpTokens room;
        const std::string message = translation_error([&] { tokenize_utf8(text + " @", names, lines, 0, room); });
        EXPECT_NE(message.find("Unexpected character: @"), std::string::npos) << layout;
        EXPECT_EQ(room.size(), tokens) << layout;
        EXPECT_LE(room.capacity(), tokens + 1) << layout;
    }
}

TEST(LpReader, ObjectiveAndSense) {
    const ParsedLp lp = parse_lp("\\ Problem name: demo\nMaximize\n obj: 2 x + 3 y\nEnd\n");
    EXPECT_TRUE(lp.maximize);
    EXPECT_EQ(show(lp.objective, lp.variables), "2 x + 3 y");
    EXPECT_EQ(lp.name, "demo");
    EXPECT_EQ(lp.variables, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(lp.objective[1].variable, 0u);
    EXPECT_EQ(lp.objective[4].variable, 1u);

    const ParsedLp spread = parse_lp("min\r\n obj: x\r\n + y\r\n - z \\ comment\r\nend");
    EXPECT_FALSE(spread.maximize);
    EXPECT_EQ(show(spread.objective, spread.variables), "x + y - z");
}

TEST(LpReader, CommentsAndEnd) {
    const ParsedLp only_comments = parse_lp("\\ just a comment\n\\ another\nEnd\n");
    EXPECT_TRUE(only_comments.objective.empty());
    EXPECT_TRUE(only_comments.constraints.empty());
    EXPECT_TRUE(only_comments.variables.empty());
    EXPECT_FALSE(only_comments.name.has_value());

    // Nothing after End is looked at.
    const ParsedLp after_end = parse_lp("min\n x\nend\n@@@ junk <= <= <=\nmin\n y:z\n");
    EXPECT_EQ(show(after_end.objective, after_end.variables), "x");
    // A later name comment replaces an earlier one; a name holding a colon
    // reads up to it; a comment without a colon names nothing.
    EXPECT_EQ(parse_lp("\\ Problem name: a\n\\ PROBLEM NAME: b:c\n\\ problem name\nEnd").name, "b");
    // A header followed by an inline comment is a header.
    EXPECT_TRUE(parse_lp("Maximize \\ sense\n x\nEnd").maximize);
}

TEST(LpReader, EmptySections) {
    EXPECT_TRUE(parse_lp("Maximize\nSubject To\nBounds\n").maximize);
    EXPECT_TRUE(parse_lp("Maximize\nEnd").maximize);
    EXPECT_FALSE(parse_lp("Minimize\n x\nMaximize\nEnd").maximize);
    EXPECT_TRUE(parse_lp("SOS\nSemi\nEnd").variables.empty());
}

TEST(LpReader, ConstraintsSpreadOverLines) {
    const ParsedLp lp = parse_lp(
        "min\n x\nst\n c1: x + y\n <= 5\n c2: 3 x + 5 >= -2.5e1\n x = 1\n c3: x == 2\n c4 : y\n < 7\n"
        "\\ comment inside\n c5: y > 1\nEnd");
    ASSERT_EQ(lp.constraints.size(), 6u);
    const struct {
        std::optional<std::string> name;
        const char* lhs;
        Comparator comparator;
        double rhs;
    } expected[] = {
        {"c1", "x + y", Comparator::Le, 5},     {"c2", "3 x + 5", Comparator::Ge, -25},
        {std::nullopt, "x", Comparator::Eq, 1}, {"c3", "x", Comparator::Eq, 2},
        {"c4", "y", Comparator::Le, 7},         {"c5", "y", Comparator::Ge, 1},
    };
    for (std::size_t k = 0; k < lp.constraints.size(); ++k) {
        EXPECT_EQ(lp.constraints[k].name, expected[k].name) << k;
        EXPECT_EQ(show(lp.constraints[k].lhs, lp.variables), expected[k].lhs) << k;
        EXPECT_EQ(lp.constraints[k].comparator, expected[k].comparator) << k;
        EXPECT_EQ(lp.constraints[k].rhs, expected[k].rhs) << k;
    }
    // A right side on the line after an operator joins the constraint when a
    // header follows it.
    const ParsedLp joined = parse_lp("st\n c1: x + y <=\n 5\nEnd");
    ASSERT_EQ(joined.constraints.size(), 1u);
    EXPECT_EQ(joined.constraints[0].rhs, 5);
}

TEST(LpReader, Bounds) {
    const ParsedLp lp = parse_lp(
        "bounds\n x <= 5\n y >= -5\n z free\n w FREE\n -inf <= v <= inf\n u = 3\n t <= +Infinity\n"
        " -2.5 <= s\n 5 >= r\n freezer <= 4\n 2 <= q <= 3\n q >= 1\n p <= 1\n p free\n -INF <= o\nEnd");
    const auto side = [](const std::optional<Bound>& b) -> std::string {
        if (!b) return "-";
        return b->is_bounded() ? number_text(b->value()) : "U";
    };
    const struct {
        const char* name;
        const char* lower;
        const char* upper;
    } expected[] = {
        {"x", "-", "5"}, {"y", "-5", "-"},  {"z", "U", "U"},    {"w", "U", "U"}, {"v", "-inf", "inf"},
        {"u", "3", "3"}, {"t", "-", "inf"}, {"s", "-2.5", "-"}, {"r", "-", "5"}, {"freezer", "-", "4"},
        {"q", "1", "3"}, {"p", "U", "U"},   {"o", "-inf", "-"},
    };
    EXPECT_EQ(lp.variables.size(), std::size(expected));
    for (const auto& e : expected) {
        const auto at = std::find(lp.variables.begin(), lp.variables.end(), e.name);
        ASSERT_NE(at, lp.variables.end()) << e.name;
        const LpBounds& b = lp.bounds.at(static_cast<std::size_t>(at - lp.variables.begin()));
        EXPECT_NE(b.line, 0u) << e.name;
        EXPECT_EQ(side(b.lower), e.lower) << e.name;
        EXPECT_EQ(side(b.upper), e.upper) << e.name;
    }
}

TEST(LpReader, TypeLists) {
    const ParsedLp lp = parse_lp("generals\n a b\n c\nbinaries\n d\nintegers\n e\nbin\n a\nEnd");
    EXPECT_EQ(listed(lp, lp.generals), (std::unordered_set<std::string>{"a", "b", "c", "e"}));
    EXPECT_EQ(listed(lp, lp.binaries), (std::unordered_set<std::string>{"a", "d"}));
    EXPECT_EQ(lp.variables.size(), 5u);
}

TEST(LpReader, ErrorTextsNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"min\n a: x\n b: y\nEnd",
         "line 3: Multiple objectives found in LP file: 'b'. Only a single objective is supported."},
        {"min\n x\nmax\n y\nEnd",
         "line 4: Multiple objectives found in LP file. Only a single objective is supported."},
        {"min\n x\nmax\n obj2: y\nEnd",
         "line 4: Multiple objectives found in LP file: 'obj2'. Only a single objective is supported."},
        {"min\n x\n", "line 2: unexpected rest in LP file:  x"},
        {"st\n c1: x <= 1\n", "line 2: unexpected rest in LP file: \n c1: x <= 1"},
        // A constraint still waiting for its right side is rest too.
        {"st\n c1: x <=\n", "line 2: unexpected rest in LP file: \n c1: x <="},
        // With a colon, "subject to" is no header but a second named objective.
        {"max\n x\nsubject to:\n c: y <= 1\nEnd",
         "line 4: Multiple objectives found in LP file: 'c'. Only a single objective is supported."},
        // An unsupported section is named by its header, at its first entry.
        {"SOS\n s1: x:1\nEnd", "line 1: Unsupported section 'SOS'"},
        {"min\n x\nLazy Constraints\n\n c1: x >= 1\nEnd", "line 3: Unsupported section 'Lazy Constraints'"},
        {"st\n c1: x + y\nEnd", "line 2: No comparison operator found in constraint: c1: x + y"},
        {"st\n c0: x <= 1\n c1: x + y\nEnd",
         "line 2: Invalid RHS value ' 1  c1: x + y' for constraint 'c0: x <= 1  c1: x + y'"},
        {"st\n c1: x + y <=\nEnd", "line 2: Invalid RHS value '' for constraint 'c1: x + y <='"},
        {"st\n c0: x <= 1\n c1: x + y <=\nEnd", "line 3: Invalid RHS value '' for constraint 'c1: x + y <='"},
        {"st\n c1: x =< 2\nEnd", "line 2: Invalid RHS value '< 2' for constraint 'c1: x =< 2'"},
        {"st\n c1: x + y\n >= abc\nEnd", "line 3: Invalid RHS value ' abc' for constraint 'c1: x + y >= abc'"},
        {"st\n c1: x\ty <= 2\nEnd", "line 2: Unexpected character: \t"},
        {"min\n x +\n y +\n 2 # z\nEnd", "line 4: Unexpected character: #"},
        {"st\n c1: x +\n\n y $ 2 <= 1\nEnd", "line 4: Unexpected character: $"},
        {"min\n [ x * y\n + z ^ 3 ] / 2\nEnd",
         "line 3: LP files do not support powering a variable with a power != "
         "2.0, is '3' a number after the caret (^) symbol"},
        // A bracket that its objective or constraint does not close.
        {"min\n obj: [ x * y\n + z\nEnd", "line 2: Unclosed bracket: no ']' follows the '['"},
        {"st\n c1: x +\n [ x * y <= 1 ]\nEnd", "line 3: Unclosed bracket: no ']' follows the '['"},
        {"bounds\n x < 5\nEnd", "line 2: unexpected bounds entry: x < 5"},
        {"bounds\n x >= 1 >= 0\nEnd", "line 2: invalid bounds with '3' parts, expected '2': x >= 1 >= 0"},
        {"bounds\n 1 <= x <= 2 <= 3\nEnd",
         "line 2: invalid bounds with '4' parts, expected '2' or '3': 1 <= x <= 2 <= 3"},
        {"bounds\n x = 1 = 2\nEnd", "line 2: invalid bounds with '3' parts, expected '2': x = 1 = 2"},
        {"\\ c\n\nbounds\n x free\n x freely\nEnd", "line 5: unexpected bounds entry: x freely"},
        // A comparison written wrongly is refused on its own line, not joined
        // to the row before it.
        {"min\n x\nst\n c1: x +\n y > 1\n c2: x << 2\nEnd",
         "line 6: Invalid RHS value '< 2' for constraint 'c2: x << 2'"},
        {"st\n c1: x +\n y <= 1\n c2: x\n >> 2\nEnd", "line 5: Invalid RHS value '> 2' for constraint 'c2: x >> 2'"},
        {"st\n c2: x << 2\n", "line 2: unexpected rest in LP file: \n c2: x << 2"},
        // A constraint cut short before its comparison, wherever the text ends.
        {"Minimize\n obj: x\nSubject To\n x + y\n", "line 4: unexpected rest in LP file:   x + y"},
        {"Minimize\n obj: x\nSubject To\n x + y\nEnd", "line 4: No comparison operator found in constraint: x + y"},
        {"st\n c1: x +\n\n y\n", "line 2: unexpected rest in LP file:   c1: x + y"},
        {"st\n c0: x <= 1\n c1: x + y\n", "line 2: unexpected rest in LP file: \n c0: x <= 1  c1: x + y"},
        {"st\n x + y\nbounds\n", "line 2: No comparison operator found in constraint: x + y"},
        {"st\n x + y\nbounds\n x <= 1\n", "line 2: No comparison operator found in constraint: x + y"},
    };
    for (const auto& c : cases) {
        const std::string message = translation_error([&] {
            const ParsedLp parsed = parse_lp(c.text);
            // Some refusals come from building the expressions.
            LpTranslator::translate(c.text);
        });
        EXPECT_EQ(message, std::string("translation error: ") + c.message) << c.text;
    }
}

// A name run into a point or a bracket, and text before the first header,
// would read as another model; a blank, or a number before a name, keeps
// the product.
TEST(LpReader, TextThatWouldReadAsAnotherModelIsRefused) {
    const struct {
        const char* text;
        const char* read;  // the objective's tokens, or the refusal
    } cases[] = {
        {"min\n obj: x.1 + y\nEnd", "line 2: variable name 'x.1' cannot be read from LP text"},
        {"min\n x1.5\nEnd", "line 2: variable name 'x1.5' cannot be read from LP text"},
        {"min\n 3 xy.12z\nEnd", "line 2: variable name 'xy.12z' cannot be read from LP text"},
        {"min\n obj: a(1) + a(2)\nEnd", "line 2: variable name 'a(1)' cannot be read from LP text"},
        {"min\n x[1] + y\nEnd", "line 2: variable name 'x[1]' cannot be read from LP text"},
        {"min\n x\nst\n c1: 2 x +\n y(1,2)*z <= 1\nEnd", "line 5: variable name 'y(1,2)' cannot be read from LP text"},
        {"min\n [ x.1 * y ]/2\nEnd", "line 2: variable name 'x.1' cannot be read from LP text"},
        {"min\n (2 x.)\nEnd", "line 2: variable name 'x.' cannot be read from LP text"},
        {"min\n x(y + z)\nEnd", "line 2: variable name 'x(y' cannot be read from LP text"},
        {"Minimise\n obj: x\nst\n c: x >= 1\nEnd", "line 1: Unexpected content before first section: Minimise"},
        {"\\ model\n\nMinimize multi-objectives\n obj: x\nEnd",
         "line 3: Unexpected content before first section: Minimize multi-objectives"},
        {"x + y \\ note\nmin\n x\nEnd", "line 1: Unexpected content before first section: x + y"},
        {"min\n x (y + z)\nEnd", "x ( y + z )"},
        {"min\n 2 (x + y) + 2(z)\nEnd", "2 ( x + y ) + 2 ( z )"},
        {"min\n [ x ^ 2 ] / 2 + [y]/2\nEnd", "( 0.5 * ( x ^ 2 ) ) + ( 0.5 * ( y ) )"},
        {"min\n 3x + 2.5y - .5 z\nEnd", "3 x + 2.5 y - 0.5 z"},
        {"\\ model\n\n  \\ indented\nmin\n x\nEnd", "x"},
    };
    for (const auto& c : cases) {
        std::string read;
        try {
            const ParsedLp lp = parse_lp(c.text);
            read = show(lp.objective, lp.variables);
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::Translation) << c.text;
            read = error.message();
        }
        EXPECT_EQ(read, c.read) << c.text;
    }
}

// The divisor after a bracket is a number: any spelling of 2 halves the
// bracket. Another number, a "[" inside brackets and a "]" that closes none
// would read as another model (the divisor's first digit taken for it, or
// brackets matched otherwise than written): refused on their line, in an
// objective and in a constraint alike.
TEST(LpReader, BracketsReadAsWrittenOrAreRefused) {
    const struct {
        const char* expression;
        const char* read;  // its tokens after "x +", or the refusal
    } cases[] = {
        {"[ 2 x * y ] / 2.0 + x", "x + ( 0.5 * ( 2 x * y ) ) + x"},
        {"[ x * y ] / 2e0 + x", "x + ( 0.5 * ( x * y ) ) + x"},
        {"[ x * y ]/20e-1+x", "x + ( 0.5 * ( x * y ) ) + x"},
        {"[ x * y ] / .2E1 x", "x + ( 0.5 * ( x * y ) ) x"},
        {"[ x * y ] / 2. - x", "x + ( 0.5 * ( x * y ) ) - x"},
        {"[ x * y ] /\n 2", "x + ( 0.5 * ( x * y ) )"},
        {"[ x * y ] 2", "x + ( x * y ) 2"},
        {"[ x * y ] / 20 + x", "line 3: Unexpected character: /"},
        {"[ x * y ] / 2.5 + x", "line 3: Unexpected character: /"},
        {"[ x * y ] / 2e1", "line 3: Unexpected character: /"},
        {"[ x * y ] / 2.0.0", "line 3: Unexpected character: /"},
        {"[ x * y\n ] / 3", "line 4: Unexpected character: /"},
        {"[ x * y ] / x", "line 3: Unexpected character: /"},
        {"[ [ x * y ] / 2 + z", "line 3: Nested bracket: a '[' inside brackets"},
        {"[ x\n [ y ] / 2", "line 4: Nested bracket: a '[' inside brackets"},
        {"x * y ] + z", "line 3: Unopened bracket: the ']' closes no '['"},
        {"[ x * y ] / 2\n ]", "line 4: Unopened bracket: the ']' closes no '['"},
    };
    for (const auto& c : cases) {
        for (const bool constraint : {false, true}) {
            const std::string text = constraint ? std::string("st\n c1: x +\n ") + c.expression + " <= 1\nEnd"
                                                : std::string("min\n obj: x +\n ") + c.expression + "\nEnd";
            std::string read;
            try {
                const ParsedLp lp = parse_lp(text);
                read = show(constraint ? lp.constraints.at(0).lhs : lp.objective, lp.variables);
            } catch (const VexaModelError& error) {
                EXPECT_EQ(error.kind(), ErrorKind::Translation) << text;
                read = error.message();
            }
            EXPECT_EQ(read, c.read) << text;
        }
    }
}

// A bound value that does not read would leave its side unset.
TEST(LpReader, BoundValuesThatDoNotReadAreRefused) {
    const struct {
        const char* line;
        const char* value;
    } cases[] = {
        {"a <= 5e", "5e"},         {"a <= z", "z"},        {"a <= --5", "--5"}, {"a <= 5 6", "5 6"},
        {"-3 <= a <= 5 7", "5 7"}, {"5e <= a <= 3", "5e"}, {"a >= 5e", "5e"},   {"5e <= a", "5e"},
        {"1.0D2 >= a", "1.0D2"},   {"a = 5e", "5e"},       {"5,5 = a", "5,5"},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("min\n a\nst\n c: a >= 0\nbounds\n ") + c.line + "\nEnd";
        EXPECT_EQ(translation_error([&] { parse_lp(text); }),
                  std::string("translation error: line 6: invalid bound value '") + c.value + "' for variable 'a'")
            << c.line;
    }
}

// What no header marks is no LP text: a typo, or the name of a missing file.
TEST(LpReader, TextWithoutHeadersIsRefused) {
    const struct {
        const char* text;
        bool named_no_file;
        const char* message;
    } cases[] = {
        {"typo.lp", true, "No section header found in LP text, and no file named 'typo.lp' exists"},
        {" typo.lp\n", true, "No section header found in LP text, and no file named 'typo.lp' exists"},
        {"typo.lp", false, "No section header found in LP text"},
        {"hello world", true, "No section header found in LP text"},
        {"x + y <= 1\nz >= 2\n", true, "No section header found in LP text"},
        {"", true, "No section header found in LP text"},
        {"\\ Problem name: p\n", false, "No section header found in LP text"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translation_error([&] { parse_lp(c.text, c.named_no_file); }),
                  std::string("translation error: ") + c.message)
            << c.text;
    }
    EXPECT_TRUE(parse_lp("End").variables.empty());
}

// Editors may put a byte order mark before the first line; lines keep their numbers.
TEST(LpReader, LeadingByteOrderMarkIsNothing) {
    const std::string bom = "\xEF\xBB\xBF";
    const ParsedLp lp = parse_lp(bom + "Minimize\n x\nEnd");
    EXPECT_EQ(show(lp.objective, lp.variables), "x");
    EXPECT_EQ(parse_lp(bom + "\\ Problem name: p\nEnd").name, "p");
    EXPECT_EQ(translation_error([&] { parse_lp(bom + "Minimise\n x\nst\nEnd"); }),
              "translation error: line 1: Unexpected content before first section: Minimise");
    EXPECT_EQ(translation_error([&] { parse_lp(bom + "typo.lp", true); }),
              "translation error: No section header found in LP text, and no file named 'typo.lp' exists");
}

// Other writers break a long row after its comparator; the row runs on
// until its right side is read.
TEST(LpReader, RightSideOnTheNextLine) {
    const ParsedLp lp = parse_lp(
        "Minimize\n obj: x + y\nSubject To\n c1: x + y >=\n +2\n c2: x - y <= 1\n c3: x\n -y\n =\n\n 4\nEnd\n");
    ASSERT_EQ(lp.constraints.size(), 3u);
    const struct {
        const char* name;
        const char* lhs;
        double rhs;
        std::size_t line;
    } expected[] = {{"c1", "x + y", 2, 4}, {"c2", "x - y", 1, 6}, {"c3", "x - y", 4, 7}};
    for (std::size_t k = 0; k < lp.constraints.size(); ++k) {
        EXPECT_EQ(lp.constraints[k].name, expected[k].name);
        EXPECT_EQ(show(lp.constraints[k].lhs, lp.variables), expected[k].lhs) << k;
        EXPECT_EQ(lp.constraints[k].rhs, expected[k].rhs) << k;
        EXPECT_EQ(lp.constraints[k].line, expected[k].line) << k;
    }
    const ParsedLp next = parse_lp("st\n c1: x + y <=\n 5\n c2: x >= 1\nEnd");
    ASSERT_EQ(next.constraints.size(), 2u);
    EXPECT_EQ(next.constraints[0].rhs, 5);
}

// glpk's singular "integer" opens the general section.
TEST(LpReader, IntegerIsAHeader) {
    const ParsedLp lp = parse_lp("min\n x + y + z\nbinary\n b\ninteger\n x y\nINTEGER\n z\nEnd");
    EXPECT_EQ(listed(lp, lp.binaries), (std::unordered_set<std::string>{"b"}));
    EXPECT_EQ(listed(lp, lp.generals), (std::unordered_set<std::string>{"x", "y", "z"}));
    for (const char* word : {"integer", "Integer", "st", "END", "bin", "Bounds", "generals", "semi", "sos"})
        EXPECT_TRUE(is_section_header(word)) << word;
    for (const char* word : {"x", "integers2", "free", "subject"}) EXPECT_FALSE(is_section_header(word)) << word;
}

}  // namespace
}  // namespace vexa::lp

namespace vexa::lp {
namespace {

// Inputs built to be slow or to confuse: they end in a clear error, fast.
TEST(LpReader, HostileInputEndsInClearErrors) {
    std::string unfinished = "st\n";
    for (int k = 0; k < 200000; ++k) unfinished += " x +\n";
    unfinished += "End";
    EXPECT_EQ(translation_error([&] { parse_lp(unfinished); }).substr(0, 71),
              "translation error: line 2: No comparison operator found in constraint: ");

    using namespace std::string_literals;
    EXPECT_EQ(parse_lp("st\n c\0: x <= 1\nEnd"s).constraints.at(0).name, "c\0"s);
    EXPECT_EQ(translation_error([&] { parse_lp("min\n x \0 y\nEnd"s); }),
              "translation error: line 2: Unexpected character: \0"s);
    EXPECT_EQ(translation_error([&] { parse_lp("min\n x\n\xED\xA0\x80\nEnd"); }),
              "translation error: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace vexa::lp

namespace vexa::text {
namespace {

TEST(TextRules, DecimalNumbers) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"1e3", 1000.0}, {"-2.5E-1", -0.25},
        {"+.5", 0.5},    {"5.", 5.0},
        {"inf", inf},    {"-Infinity", -inf},
        {"1e400", inf},  {"-1e400", -inf},
        {"1e-400", 0.0}, {"0e999999999999", 0.0},
        {"1.0D2", {}},   {"1,5", {}},
        {".", {}},       {"e5", {}},
        {"1e", {}},      {"1e+", {}},
        {" 1", {}},      {"1 ", {}},
        {"--1", {}},     {"infinit", {}},
        {"", {}},        {"+", {}},
        {"0x10", {}},
    };
    for (const auto& c : cases) {
        const auto value = parse_decimal(c.text);
        ASSERT_EQ(value.has_value(), c.value.has_value()) << c.text;
        if (value) {
            EXPECT_EQ(*value, *c.value) << c.text;
        }
    }
    EXPECT_TRUE(std::isnan(*parse_decimal("-NaN")));
    EXPECT_TRUE(std::signbit(*parse_decimal("-1e-400")));
}

// Short numbers are read by exact arithmetic, the others by a full decimal
// conversion; both give the double that the full conversion gives.
TEST(TextRules, DecimalNumbersReadAsTheFullConversionReadsThem) {
    std::mt19937_64 rng(35);
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        const std::size_t digits = 1 + rng() % 24, point = rng() % (digits + 1);
        for (std::size_t d = 0; d < digits; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 3 == 0) {
            text += 'e';
            text += std::to_string(static_cast<int>(rng() % 81) - 40);
        }
        double expected = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        const auto value = parse_decimal(text);
        ASSERT_TRUE(value.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*value), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(TextRules, UnicodeTrimAndUpperCase) {
    EXPECT_EQ(trim("\xE2\x80\x83 x y\t\xC2\xA0"), "x y");
    EXPECT_EQ(trim(" \xE3\x80\x80 "), "");
    EXPECT_EQ(upper("stra\xC3\x9F"
                    "e"),
              "STRASSE");
    EXPECT_TRUE(upper_equals("\xC5\xBFt", "ST"));  // long s
    EXPECT_FALSE(upper_equals("subject  to", "SUBJECT TO"));
    EXPECT_EQ(split_white_space("a\xE2\x80\xA8"
                                "b  c"),
              (std::vector<std::string_view>{"a", "b", "c"}));
    // Full upper-casing makes "ſt" the constraints header.
    EXPECT_EQ(lp::parse_lp("min\n x\n\xC5\xBFt\n c: x <= 1\nEnd").constraints.size(), 1u);
}

}  // namespace
}  // namespace vexa::text
