// The free-format MPS grammar: headers, rows, columns with integer markers,
// right sides, the nine bound codes, quadratic sections and the error texts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/error/error.hpp"
#include "engine/translate/mps_reader.hpp"
#include "engine/types/number_text.hpp"

namespace vexa::mps {
namespace {

// Runs parse_mps expecting a Translation error and returns its display text; if nothing is thrown
// it records a failure and returns an empty string, so the caller's comparison fails too.
std::string translation_error(std::string_view text, bool named_no_file = false) {
    try {
        parse_mps(text, named_no_file);
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Translation);
        return error.display();
    }
    ADD_FAILURE() << "no error for " << text;
    return {};
}

// Prints a bound side as its number, or as U when that side is unbounded.
std::string side(const Bound& b) { return b.is_bounded() ? number_text(b.value()) : "U"; }

// "lower upper" of a column's bounds entry, or "none".
std::string bounds_of(const MpsData& data, const std::string& column) {
    const auto at = data.bounds.find(column);
    // none means the column has no bounds entry at all, which differs from an entry holding the
    // default lower 0.
    if (at == data.bounds.end()) return "none";
    return side(at->second.lower) + " " + side(at->second.upper);
}

// The comment line is skipped and NAME keeps only its first field; x's later c1 entry of 4
// replaces its earlier 2, y is the only column between the markers, and z appears only in c3.
const char* const SMALL = R"(* a comment
NAME demo extra
ROWS
 N  obj
 L  c1
 G  c2
 E  c3
COLUMNS
    x  obj  1  c1  2
    MARK0000  'MARKER'  'INTORG'
    y  obj  -1  c1  1
    y  c2  3
    MARK0000  'MARKER'  'INTEND'
    z  c3  1
    x  c1  4
RHS
    RHS1  obj  5  c1  4
BOUNDS
 UP BND1  x  3
ENDATA
)";

TEST(MpsReader, ReadsAModel) {
    const MpsData data = parse_mps(SMALL);
    EXPECT_EQ(data.name, "demo");
    EXPECT_EQ(data.sense, Sense::Min);
    EXPECT_EQ(data.columns, (std::vector<std::string>{"x", "y", "z"}));
    // Each entry pairs a column index, in order of first appearance in COLUMNS, with its
    // coefficient: x is 0 and y is 1.
    EXPECT_EQ(data.objective_coefficients, (std::vector<MpsEntry>{{0, 1.0}, {1, -1.0}}));
    EXPECT_EQ(data.objective_rhs, 5.0);
    ASSERT_EQ(data.constraint_rows.size(), 3u);
    // Rows keep the order of ROWS; a repeated coefficient replaces the earlier one.
    EXPECT_EQ(data.constraint_rows[0].name, "c1");
    EXPECT_EQ(data.constraint_rows[0].type, MpsRowType::L);
    EXPECT_EQ(data.constraint_rows[0].rhs, 4.0);
    // x's replacing value 4 keeps x's original place ahead of y.
    EXPECT_EQ(data.constraint_rows[0].coefficients, (std::vector<MpsEntry>{{0, 4.0}, {1, 1.0}}));
    EXPECT_EQ(data.constraint_rows[1].name, "c2");
    // c2 has no RHS entry, so its right side is 0.
    EXPECT_EQ(data.constraint_rows[1].rhs, 0.0);
    EXPECT_EQ(data.constraint_rows[2].coefficients, (std::vector<MpsEntry>{{2, 1.0}}));
    EXPECT_EQ(data.integer_columns, (std::unordered_set<std::string>{"y"}));
    EXPECT_EQ(bounds_of(data, "x"), "0 3");
    // The marked integer y with no BOUNDS line still gets an entry of 0 1, while x's UP gives 0 3.
    EXPECT_EQ(bounds_of(data, "y"), "0 1");
    EXPECT_EQ(bounds_of(data, "z"), "none");
}

TEST(MpsReader, HeadersInAnyCaseAndLayout) {
    // Headers may be indented and in any case, lines may end in CR LF, LE reads as row type L, and
    // bound reads as the BOUNDS header.
    const MpsData data = parse_mps(
        "  name\r\n\trows\r\n n OBJ\r\n LE c1\r\ncolumns\r\n name1 c1 1\r\n objsense1 OBJ 2\r\n"
        "bound\r\n lo b name1 -1\r\nendata\r\n ROWS\r\n N second\r\n");
    // A name header with no field leaves the name unset.
    EXPECT_FALSE(data.name.has_value());
    // A column named like a header keyword is data; the first N row is the objective.
    EXPECT_EQ(data.columns, (std::vector<std::string>{"name1", "objsense1"}));
    EXPECT_EQ(data.objective_coefficients, (std::vector<MpsEntry>{{1, 2.0}}));
    ASSERT_EQ(data.constraint_rows.size(), 1u);
    EXPECT_EQ(data.constraint_rows[0].type, MpsRowType::L);
    // Lower-case lo sets lower -1 and leaves the upper side unbounded.
    EXPECT_EQ(bounds_of(data, "name1"), "-1 U");
}

// In these cases a value on the OBJSENSE line counts only in upper case, and then it outweighs a
// data line after it; data lines are read in any case, and the last of them wins.
TEST(MpsReader, Sense) {
    const struct {
        const char* text;
        Sense sense;
    } cases[] = {
        {"OBJSENSE MAX\nROWS\n N o\n", Sense::Max},       {"OBJSENSE\n maximize\nROWS\n N o\n", Sense::Max},
        {"OBJSENSE max\n MAX\nROWS\n N o\n", Sense::Max}, {"OBJSENSE max\nROWS\n N o\n", Sense::Min},
        {"OBJSENSE MIN\n MAX\nROWS\n N o\n", Sense::Min}, {"OBJSENSE\n MAX\n MIN\nROWS\n N o\n", Sense::Min},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_mps(c.text).sense, c.sense) << c.text;
}

TEST(MpsReader, BoundCodes) {
    // Marker lines may quote MARKER or the keyword, or neither; m and n are integer columns.
    const MpsData data = parse_mps(
        "ROWS\n N o\nCOLUMNS\n MARKER 'MARKER' INTORG\n m o 1\n n o 1\n MARKER MARKER 'INTEND'\n a o 1\n b o 1\n"
        " c o 1\n d o 1\n e o 1\n f o 1\n g o 1\n h o 1\n i o 1\n j o 1\n k o 1\n l o 1\nBOUNDS\n"
        " LO B a 1.5\n UP B b -5\n MI B c\n UP B c -5\n FX B d 2\n FR B e 7\n PL B f\n BV B g\n LI B h -3\n"
        " UI B i 4\n lo B j 1e3\n UP B n 10\n UP B k -2.5E-1\n UP B l +.5\n LO B l -Infinity\n");
    const struct {
        const char* column;
        const char* bounds;
    } cases[] = {
        {"a", "1.5 U"},   {"b", "0 -5"},     {"c", "U -5"}, {"d", "2 2"},  {"e", "U U"},
        {"f", "0 U"},     {"g", "0 1"},      {"h", "-3 U"}, {"i", "0 4"},  {"j", "1000 U"},
        {"k", "0 -0.25"}, {"l", "-inf 0.5"}, {"m", "0 1"},  {"n", "0 10"},
    };
    // UP -5 keeps lower 0, FR ignores its 7, PL leaves f at 0 with no upper, and BV and an
    // unbounded integer both give 0 1; values accept lower-case codes, exponents, a leading plus,
    // a bare .5 and -Infinity.
    for (const auto& c : cases) EXPECT_EQ(bounds_of(data, c.column), c.bounds) << c.column;
    // BV puts g in the binary set only, while LI and UI make h and i integer alongside the marked
    // m and n.
    EXPECT_EQ(data.binary_columns, (std::unordered_set<std::string>{"g"}));
    EXPECT_EQ(data.integer_columns, (std::unordered_set<std::string>{"h", "i", "m", "n"}));
}

TEST(MpsReader, QuadraticSections) {
    const MpsData data =
        parse_mps("ROWS\n N o\n L c1\nQUADOBJ\n x x 4\n x y 3\nQCMATRIX c1\n x x 4\n x y 1.5\nQCMATRIX c1\n y x 1.5\n");
    // The QUADOBJ diagonal 4 is stored halved as 2 and the cross entry 3 as written; the last
    // field is the entry's line number, here 5 and 6.
    EXPECT_EQ(data.quad_objective, (std::vector<MpsQuadTerm>{{"x", "x", 2.0, 5}, {"x", "y", 3.0, 6}}));
    EXPECT_EQ(data.quad_constraints.at("c1"),
              (std::vector<MpsQuadTerm>{{"x", "x", 4.0, 8}, {"x", "y", 1.5, 9}, {"y", "x", 1.5, 11}}));
}

TEST(MpsReader, EndataStopsAtTheFirstDataLine) {
    // The text after ENDATA adds no constraint row and raises no error for the garbage line.
    const MpsData data = parse_mps("ROWS\n N o\nENDATA\n garbage line here\nROWS\n N p\n");
    EXPECT_TRUE(data.constraint_rows.empty());
    // An ENDATA followed directly by a header does not end reading: the later ROWS still yields
    // constraint c.
    EXPECT_EQ(parse_mps("ENDATA\nROWS\n N o\n L c\n").constraint_rows.size(), 1u);
}

TEST(MpsReader, ComparatorOfRowTypes) {
    EXPECT_EQ(to_comparator(MpsRowType::L), Comparator::Le);
    EXPECT_EQ(to_comparator(MpsRowType::G), Comparator::Ge);
    EXPECT_EQ(to_comparator(MpsRowType::E), Comparator::Eq);
    // An N row has no comparator and is refused.
    EXPECT_THROW(to_comparator(MpsRowType::N), VexaModelError);
}

TEST(MpsReader, ErrorTexts) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"* only\n\nNAME m\n", "line 3: No objective row found in MPS file"},
        {"", "No objective row found in MPS file"},
        {"ROWS\n L c\nENDATA\n junk\n", "line 3: No objective row found in MPS file"},
        // A misspelt ROWS header reads as a line of the name section.
        {"NAME m\nROWZ\n N obj\nCOLUMNS\n x obj 1\nENDATA\n",
         "line 2: No objective row found in MPS file: ROWS section expected, found 'ROWZ'"},
        {"x y z\n", "line 1: Unexpected content before first section: x y z"},
        {"OBJSENSE\n MAXIMISE\n", "line 2: Unexpected sense: MAXIMISE"},
        {"QCMATRIX\n", "line 1: QCMATRIX section requires constraint name"},
        {"ROWS\n N\n", "line 2: Invalid ROWS line: N"},
        {"ROWS\n X c\n", "line 2: Invalid row type 'X'"},
        {"ROWS\n \xC3\xA9 c\n", "line 2: Invalid row type '\xC3\xA9'"},
        {"COLUMNS\n x c1\n", "line 2: Invalid COLUMNS line: x c1"},
        {"COLUMNS\n x c1 1,5\n", "line 2: Invalid coefficient: 1,5"},
        {"COLUMNS\n x c1 1 c2 1.0D2\n", "line 2: Invalid coefficient: 1.0D2"},
        {"COLUMNS\n x MARKER INTSTART\n", "line 2: Invalid coefficient: INTSTART"},
        {"RHS\n RHS1 c1\n", "line 2: Invalid RHS line: RHS1 c1"},
        {"RHS\n RHS1 c1 x\n", "line 2: Invalid RHS value: x"},
        {"RHS\n RHS1 c1 1\nRANGES\n", "line 3: Unsupported section 'RANGES'"},
        {"NAME m\nROWS\n N o\nsos\n S1 SOS s1\n", "line 4: Unsupported section 'sos'"},
        {"ROWS\n N o\nCOLUMNS\n x o 1\nQSECTION o\n x x 1\n", "line 5: Unsupported section 'QSECTION'"},
        {"ROWS\n N o\nCOLUMNS\n x o 1\nQSECTION\n", "line 5: Unsupported section 'QSECTION'"},
        {"NAME m\nROWS\n N o\nqmatrix\n x x 1\n", "line 4: Unsupported section 'qmatrix'"},
        {"ROWS\n N o\n L c\nCOLUMNS\n x c 1\nIndicators\n IF c x 1\n", "line 6: Unsupported section 'Indicators'"},
        {"BOUNDS\n UP B\n", "line 2: Invalid BOUNDS line: UP B"},
        {"BOUNDS\n XX B x 1\n", "line 2: Invalid bound type: XX"},
        {"BOUNDS\n LO B x\n", "line 2: Missing value for LO bound: LO B x"},
        {"BOUNDS\n ui B x\n", "line 2: Missing value for UI bound: ui B x"},
        {"BOUNDS\n LO B x 1,5\n", "line 2: Invalid bound value: 1,5"},
        {"QUADOBJ\n x y\n", "line 2: Invalid quadratic line (expected 3 parts): x y"},
        {"QCMATRIX c\n x y z\n", "line 2: Invalid quadratic coefficient: z"},
        {"ROWS\n N o\n\xC0\x80\n", "stream did not contain valid UTF-8"},
        // Entries on a row that ROWS never declares: the first line naming one.
        {"ROWS\n N obj\nCOLUMNS\n x obj 1 c9 1\n", "line 4: Unknown row 'c9': ROWS does not declare it"},
        {"ROWS\n N obj\n L c1\nCOLUMNS\n x c1 1\nRHS\n RHS1 c1 1\n RHS1 c2 4\n",
         "line 8: Unknown row 'c2': ROWS does not declare it"},
        {"ROWS\n N obj\nCOLUMNS\n x obj 1\n y c8 1\nRHS\n RHS1 c7 1\n",
         "line 5: Unknown row 'c8': ROWS does not declare it"},
        {"ROWS\n N obj\nQCMATRIX c1\n x x 1\n", "line 3: Unknown row 'c1': ROWS does not declare it"},
        // A bound on a column that COLUMNS never names, a typo most likely:
        // the first line in the file that is at fault.
        {"NAME m\nROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 1\nRHS\n RHS c1 4\nBOUNDS\n UP b y 4\nENDATA\n",
         "line 10: BOUNDS entry for column 'y' that COLUMNS does not declare"},
        {"ROWS\n N o\nBOUNDS\n FR B x\n BV B y\n LO B x 1\nCOLUMNS\n y o 1\n",
         "line 4: BOUNDS entry for column 'x' that COLUMNS does not declare"},
        {"ROWS\n N o\nCOLUMNS\n x o 1\nBOUNDS\n MI B z\nRHS\n R c9 1\n",
         "line 6: BOUNDS entry for column 'z' that COLUMNS does not declare"},
        {"ROWS\n N o\nCOLUMNS\n x c9 1\nBOUNDS\n MI B z\n", "line 4: Unknown row 'c9': ROWS does not declare it"},
        // A row declared twice, in one ROWS section or in two.
        {"ROWS\n N obj\n L c1\n G c1\nCOLUMNS\n x c1 1\n", "line 4: Duplicate row 'c1': ROWS declares it on line 3"},
        {"ROWS\n N obj\nCOLUMNS\n x obj 1\nROWS\n n OBJ\n N obj\n",
         "line 7: Duplicate row 'obj': ROWS declares it on line 2"},
    };
    // display() prefixes each message with translation error:, and messages without a line number,
    // for empty text and for bytes that are not UTF-8, concern the text as a whole.
    for (const auto& c : cases)
        EXPECT_EQ(translation_error(c.text), std::string("translation error: ") + c.message) << c.text;
    // A bound code without a value does not read a fourth field.
    EXPECT_EQ(bounds_of(parse_mps("ROWS\n N o\nCOLUMNS\n x o 1\nBOUNDS\n FR B x junk\n"), "x"), "U U");
    // Columns named like those section headers are data: their lines hold three fields.
    EXPECT_EQ(parse_mps("ROWS\n N o\nCOLUMNS\n qsection o 1\n QMATRIX o 1\n indicators o 1\n").columns,
              (std::vector<std::string>{"qsection", "QMATRIX", "indicators"}));
    // Sections come in any order: COLUMNS may name a column after its bounds.
    EXPECT_EQ(bounds_of(parse_mps("ROWS\n N o\nBOUNDS\n UP B x 4\nCOLUMNS\n x o 1\n"), "x"), "0 4");
}

// A str that names no file is read as text; one word of it is the name.
TEST(MpsReader, TextThatNamesNoFile) {
    // With named_no_file set, a single word and no header gives the file message, with the word
    // trimmed of spaces and CR LF; two words or a header later on fall back to the usual error, as
    // does an unset flag.
    const struct {
        const char* text;
        bool named_no_file;
        const char* message;
    } cases[] = {
        {"typo.mps", true, "No section header found in MPS text, and no file named 'typo.mps' exists"},
        {" typo.mps\r\n", true, "No section header found in MPS text, and no file named 'typo.mps' exists"},
        {"typo.mps", false, "line 1: Unexpected content before first section: typo.mps"},
        {"my model.mps", true, "line 1: Unexpected content before first section: my model.mps"},
        {"x\nROWS\n", true, "line 1: Unexpected content before first section: x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(translation_error(c.text, c.named_no_file), std::string("translation error: ") + c.message) << c.text;
    }
}

// Editors may put a byte order mark before the first line; lines keep their numbers.
TEST(MpsReader, LeadingByteOrderMarkIsNothing) {
    const std::string bom = "\xEF\xBB\xBF";
    EXPECT_EQ(parse_mps(bom + "NAME m\nROWS\n N o\n").name, "m");
    EXPECT_EQ(parse_mps(bom + "* note\nROWS\n N o\n L c\n").constraint_rows.size(), 1u);
    EXPECT_EQ(translation_error(bom + "x y\n"),
              "translation error: line 1: Unexpected content before first section: x y");
    EXPECT_EQ(translation_error(bom + "typo.mps", true),
              "translation error: No section header found in MPS text, and no file named 'typo.mps' exists");
}

}  // namespace
}  // namespace vexa::mps
