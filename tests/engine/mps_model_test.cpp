// MPS text into models and models into MPS text: column order, types and
// bounds, objective constant and quadratic parts, the written layout,
// refusals, and round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/translate/mps_translate.hpp"
#include "tests/engine/translate_fixtures.hpp"

namespace vexa {
namespace {

std::string with_rows(const std::string& body) { return "ROWS\n N obj\n L c1\n" + body; }

TEST(MpsBuild, WorkedExample) {
    // The RHS entry on the objective row enters the objective negated, so R obj 5 yields the
    // constant -5; y lies between the INTORG and INTEND markers and has no BOUNDS line.
    const Model model = MpsTranslator::translate(
        "NAME ex\nROWS\n N obj\n L c1\nCOLUMNS\n x obj 1 c1 2\n M MARKER INTORG\n y obj -1 c1 1\n M MARKER INTEND\n"
        "RHS\n R obj 5 c1 4\nBOUNDS\n UP B x 3\nENDATA\n");
    EXPECT_EQ(model.name(), "ex");
    EXPECT_EQ(model.sense(), Sense::Min);
    // The marked y with no bounds reads as Binary [0, 1], while x keeps the default lower 0 and
    // takes its upper 3 from UP.
    EXPECT_EQ(describe_variables(model), "x Real [0, 3]; y Binary [0, 1]");
    EXPECT_EQ(format_expression(model.objective()), "x - y - 5");
    ASSERT_EQ(model.constraints().size(), 1u);
    const Constraint& c1 = model.constraints().get("c1");
    EXPECT_EQ(format_expression(c1.lhs()), "2 x + y");
    EXPECT_EQ(c1.comparator(), Comparator::Le);
    EXPECT_EQ(c1.rhs(), 4.0);
    // Without a NAME line the model is called unnamed.
    EXPECT_EQ(MpsTranslator::translate("ROWS\n N o\n").name(), "unnamed");
}

// Each case pairs BOUNDS lines with the expected description, in which U marks an unbounded side;
// cases 1 to 3 apply to an integer-marked column and the others to a plain one.
TEST(MpsBuild, ColumnTypesAndBounds) {
    const struct {
        const char* bounds;
        const char* variable;
    } cases[] = {
        {" MI B x\n", "x Binary [0, 1]"},   {" LI B x 0\n UI B x 1\n", "x Binary [0, 1]"},
        {" UP B x 1\n", "x Binary [0, 1]"}, {" UI B x 2\n", "x Integer [0, 2]"},
        {" FR B x\n", "x Real [U, U]"},     {"", "x Real [0, U]"},
    };
    // Marks x integer and leaves the BOUNDS section open, so a case's lines follow directly.
    const std::string integer_x = "COLUMNS\n M MARKER INTORG\n x obj 1\n M MARKER INTEND\nBOUNDS\n";
    // Case 0 uses a plain column: BV makes x binary, and the MI line after it still leaves [0, 1].
    EXPECT_EQ(describe_variables(MpsTranslator::translate(with_rows("COLUMNS\n x obj 1\nBOUNDS\n BV B x\n MI B x\n"))),
              cases[0].variable);
    // On an integer column, LI 0 with UI 1 and a lone UP 1 both narrow x to Binary, while UI 2
    // keeps it Integer with upper 2.
    for (std::size_t k = 1; k < 4; ++k)
        EXPECT_EQ(describe_variables(MpsTranslator::translate(with_rows(integer_x + cases[k].bounds))),
                  cases[k].variable);
    // On a plain column FR frees both sides, and with no BOUNDS line the bounds stay at lower 0
    // with no upper.
    for (std::size_t k = 4; k < 6; ++k) {
        EXPECT_EQ(describe_variables(MpsTranslator::translate(
                      with_rows("COLUMNS\n x obj 1\nBOUNDS\n" + std::string(cases[k].bounds)))),
                  cases[k].variable);
    }
    // Variables are described in byte order of their names, not in COLUMNS order: upper-case B
    // sorts before a and b.
    const Model sorted = MpsTranslator::translate(with_rows("COLUMNS\n b obj 1\n a obj 1\n B obj 1\n"));
    EXPECT_EQ(describe_variables(sorted), "B Real [0, U]; a Real [0, U]; b Real [0, U]");
}

TEST(MpsBuild, QuadraticTermsAndEmptyColumns) {
    // The zero coefficients still declare x and y as columns, which the quadratic sections need to
    // find them; QCMATRIX c1 gives both halves of the x y entry.
    const Model model = MpsTranslator::translate(
        with_rows("COLUMNS\n x obj 0\n y c1 0\nRHS\n R obj 5\nQUADOBJ\n x x 4\nQCMATRIX c1\n x y 1.5\n y x 1.5\n"));
    // The objective's diagonal entry 4 is halved to 2 x^2, and the constraint's two 1.5 entries
    // add up to 3 x y.
    EXPECT_EQ(format_expression(model.objective()), "2 x^2 - 5");
    EXPECT_EQ(format_expression(model.constraints().get("c1").lhs()), "3 x y");
    // With no COLUMNS section the model holds no variables, yet it keeps c1 with an empty left
    // side and reads R obj 2 as the constant -2.
    const Model bare = MpsTranslator::translate(with_rows("RHS\n R obj 2\n"));
    EXPECT_EQ(format_expression(bare.objective()), "-2");
    EXPECT_TRUE(bare.environment().vars().empty());
    EXPECT_EQ(bare.constraints().size(), 1u);
    // Two translations of one text do not share an environment.
    EXPECT_NE(bare.environment().id(), MpsTranslator::translate(with_rows("")).environment().id());
}

TEST(MpsBuild, Errors) {
    const struct {
        std::string text;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {with_rows("COLUMNS\n x obj 1\nBOUNDS\n BV B x\n LO B x 0.5\n"), ErrorKind::Translation,
         "line 8: Invalid lower bound for binary variable 'x'. Is 0.5, expected 0"},
        {with_rows("COLUMNS\n x obj 1\nBOUNDS\n BV B x\n UP B x 1.0000000000000002\n"), ErrorKind::Translation,
         "line 8: Invalid upper bound for binary variable 'x'. Is 1.0000000000000002, expected 1"},
        {with_rows("COLUMNS\n M MARKER INTORG\n x obj 1\nBOUNDS\n UP B x 2.5\n"), ErrorKind::Translation,
         "line 8: Invalid bound for integer variable 'x'. Is 2.5, expected integer"},
        // A quadratic entry on a column without coefficients names its line.
        {with_rows("COLUMNS\n x obj 1\nQUADOBJ\n x z 1\n"), ErrorKind::VariableNotExisting, "line 7: z"},
        {with_rows("COLUMNS\n x obj 1\nQCMATRIX c1\n x x 1\n w x 1\n"), ErrorKind::VariableNotExisting, "line 8: w"},
        // Names the model refuses: its reasons, after the line that names them.
        {"ROWS\n N obj\n L 1c\n", ErrorKind::ConstraintNameInvalid,
         "line 3: constraint names must start with an alphabetical character, is 1"},
        {"ROWS\n N obj\n L inflow\n", ErrorKind::ConstraintNameInvalid, nullptr},
        {"ROWS\n N obj\n L NaNrow\n", ErrorKind::ConstraintNameInvalid, nullptr},
        {with_rows("COLUMNS\n y obj 1\n x.1 obj 1\n y c1 1\n"), ErrorKind::VariableNameInvalid,
         "line 6: must only contain alphanumeric characters, '_', ',', ')' or '('"},
        {with_rows("COLUMNS\n x[1] obj 1\n"), ErrorKind::VariableNameInvalid, nullptr},
    };
    // error_of runs the callable and hands back the VexaModelError it raises; the case text is
    // streamed on a mismatch so the failing case shows.
    for (const auto& c : cases) {
        const VexaModelError error = error_of([&] { MpsTranslator::translate(c.text); });
        EXPECT_EQ(error.kind(), c.kind) << c.text;
        if (c.message != nullptr) {
            EXPECT_EQ(error.message(), c.message) << c.text;
        }
    }
}

TEST(MpsWrite, Layout) {
    // Even an empty model gets every section header it always writes, with the objective row named
    // OBJ and the sense on a line of its own.
    EXPECT_EQ(mps::build_mps_text(Model("m")),
              "NAME          m\nOBJSENSE\n MIN\nROWS\n N  OBJ\nCOLUMNS\nRHS\nBOUNDS\nENDATA");

    Model m("layout", Sense::Max);
    const VarRef a = m.add_var("a", Vtype::Integer, LazyBounds{Bound::bounded(2), Bound::bounded(2)});
    const VarRef b = m.add_var("b", Vtype::Real);
    // Integer c keeps the default range [0, U]; the writer emits LI 0.0 for it, because a marked
    // integer column without bounds would read back as Binary, as WorkedExample shows.
    const VarRef c = m.add_var("c", Vtype::Integer);
    const VarRef x = m.add_var("x", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::bounded(4)});
    const VarRef z = m.add_var("z", Vtype::Binary);
    // Linear parts become COLUMNS entries on OBJ, the square and the cross term go to QUADOBJ, and
    // the constant 5 becomes RHS -5.0 on OBJ.
    m.set_objective(a * 2.0 + b * 0.1 + c * 1e-7 + x * z * 3.0 + x * x * 2.0 + 5.0);
    Constraint shifted(x * 3.0 + z, Comparator::Ge, 1.0, "c1");
    // A left side may hold a constant again after a substitution.
    shifted.lhs_mut().set_offset(2.0);
    // The offset 2 moves to the right side: 1 - 2 gives the RHS -1.0 written for c1.
    m.constraints_mut().add_constraint(std::move(shifted));
    // OBJ2 holds only a quadratic term, so it gets no COLUMNS line but still an RHS of 0.0.
    m.constraints_mut().add_constraint(Constraint(x * z * 3.0, Comparator::Eq, 0.0, "OBJ2"));
    // Each integer column sits in its own INTORG/INTEND marker pair, and binary z stays unmarked
    // with a BV bound; 1e-7 is written in fixed notation; QUADOBJ doubles x x 2 to 4.0 and lists
    // the cross term 3 once, while QCMATRIX splits it into 1.5 on each side.
    EXPECT_EQ(
        mps::build_mps_text(m),
        "NAME          layout\nOBJSENSE\n MAX\nROWS\n N  OBJ\n G  c1\n E  OBJ2\nCOLUMNS\n"
        "    MARK0000  'MARKER'                 'INTORG'\n"
        "    a  OBJ  2.0\n"
        "    MARK0000  'MARKER'                 'INTEND'\n"
        "    b  OBJ  0.1\n"
        "    MARK0000  'MARKER'                 'INTORG'\n"
        "    c  OBJ  0.0000001\n"
        "    MARK0000  'MARKER'                 'INTEND'\n"
        "    x  c1  3.0\n"
        "    z  c1  1.0\n"
        "RHS\n    RHS1      c1  -1.0\n    RHS1      OBJ2  0.0\n    RHS1      OBJ  -5.0\n"
        "BOUNDS\n FX BND1      a  2.0\n LI BND1      c  0.0\n MI BND1      x\n UP BND1      x  4.0\n BV BND1      z\n"
        "QUADOBJ\n    x  x  4.0\n    x  z  3.0\n"
        "QCMATRIX   OBJ2\n    x  z  1.5\n    z  x  1.5\n"
        "ENDATA");
}

TEST(MpsWrite, EmptyConstraintNamesGetTheirPosition) {
    Model m("e");
    const VarRef x = m.add_var("x", Vtype::Real);
    m.constraints_mut().add_constraint(Constraint(x * 1.0, Comparator::Le, 1, "a"));
    // An empty name is replaced by C and the constraint's position: this second constraint, at
    // index 1, becomes C1.
    m.constraints_mut().put("", Constraint(x * x * 2.0, Comparator::Ge, 0));
    // A square in a constraint keeps its coefficient 2.0, unlike a doubled objective square, and
    // the quadratic-only row gets no COLUMNS line.
    EXPECT_EQ(mps::build_mps_text(m),
              "NAME          e\nOBJSENSE\n MIN\nROWS\n N  OBJ\n L  a\n G  C1\nCOLUMNS\n    x  a  1.0\nRHS\n"
              "    RHS1      a  1.0\n    RHS1      C1  0.0\nBOUNDS\nQCMATRIX   C1\n    x  x  2.0\nENDATA");
}

TEST(MpsWrite, NumberForm) {
    // Numbers are written in fixed notation with at least one decimal place: whole values gain .0,
    // no exponent appears even for 1e20 or 1e-20, negative zero keeps its sign, and NaN and
    // negative infinity have their own spellings.
    EXPECT_EQ(mps::format_mps_number(3), "3.0");
    EXPECT_EQ(mps::format_mps_number(-12), "-12.0");
    EXPECT_EQ(mps::format_mps_number(1e20), "100000000000000000000.0");
    EXPECT_EQ(mps::format_mps_number(0.5), "0.5");
    EXPECT_EQ(mps::format_mps_number(1e-20), "0.00000000000000000001");
    EXPECT_EQ(mps::format_mps_number(-0.0), "-0.0");
    EXPECT_EQ(mps::format_mps_number(std::nan("")), "NaN");
    EXPECT_EQ(mps::format_mps_number(-std::numeric_limits<double>::infinity()), "-inf");
}

TEST(MpsWrite, Refusals) {
    const struct {
        std::function<void(Model&)> build;
        const char* message;
    } cases[] = {
        {[](Model& m) { m.add_var("s", Vtype::Spin); }, "MPS files cannot contain variables of type Spin"},
        {[](Model& m) { (void)~m.add_var("x", Vtype::Binary); },
         "MPS files cannot contain variables of type InvertedBinary"},
        {[](Model& m) {
             const VarRef x = m.add_var("x", Vtype::Real);
             // x * y * x has degree three, which is more than QUADOBJ can carry.
             m.set_objective(x * m.add_var("y", Vtype::Real) * x);
         },
         "MPS files cannot contain higher-order objective terms"},
        {[](Model& m) {
             const VarRef x = m.add_var("x", Vtype::Real);
             m.constraints_mut().add_constraint(Constraint(x * x * x, Comparator::Le, 1, "c"));
         },
         "MPS files cannot contain higher-order constraint terms"},
        {[](Model& m) {
             // The literal is split so that b is not read as a further hex digit of the escape
             // before it.
             m.set_name(
                 "a\xE2\x80\xA8"
                 "b");
         },
         "cannot write the model name 'a\xE2\x80\xA8"
         "b' to an MPS file: it holds a line break"},
        {[](Model& m) { m.constraints_mut().put("c\r", Constraint(Expression(m.environment()), Comparator::Le, 1)); },
         "cannot write the constraint name 'c\r' to an MPS file: it holds a line break"},
        {[](Model& m) {
             // A constraint with an empty left side is enough for its name to be checked.
             m.constraints_mut().put("my row", Constraint(Expression(m.environment()), Comparator::Le, 1));
         },
         "cannot write the constraint name 'my row' to an MPS file: it holds white space"},
        // The NAME line carries one field.
        {[](Model& m) { m.set_name("my model"); },
         "cannot write the model name 'my model' to an MPS file: it holds white space"},
        {[](Model& m) { m.set_name("\xE3\x80\x80m"); },
         "cannot write the model name '\xE3\x80\x80m' to an MPS file: it holds white space"},
        {[](Model& m) { m.add_var("Name", Vtype::Real); },
         "cannot write the variable name 'Name' to an MPS file: it reads as a section header"},
    };
    for (const auto& c : cases) {
        // The model's own name r is accepted, so the refusal can only come from the case's change.
        Model m("r");
        c.build(m);
        const VexaModelError error = error_of([&] { mps::build_mps_text(m); });
        EXPECT_EQ(error.kind(), ErrorKind::Translation);
        EXPECT_EQ(error.message(), c.message);
    }
}

// A square's objective coefficient is written doubled and a cross term's
// constraint coefficient halved on each side of the diagonal: one that would
// change on the way is refused, and every other one reads back as itself.
TEST(MpsWrite, QuadraticCoefficientsReadBackOrAreRefused) {
    // MAX / 2 is the largest objective square coefficient whose doubling stays finite: doubled it
    // gives exactly MAX, while its next value up, like 1e308, doubles to infinity.
    constexpr double MAX = std::numeric_limits<double>::max();
    constexpr double MIN = std::numeric_limits<double>::min();
    // Halving is exact only for even multiples of denorm_min, so the constraint cross terms TINY,
    // 3 * TINY, MIN - TINY, MIN + TINY and 2 * MIN - TINY are refused, while 2 * TINY, MIN and 2 *
    // MIN halve exactly.
    constexpr double TINY = std::numeric_limits<double>::denorm_min();
    const std::string doubled =
        "cannot write the objective term x * x to an MPS file: its doubled coefficient is not finite";
    const std::string halved =
        "cannot write the term x * y of the constraint 'c1' to an MPS file: its halved coefficient is not exact";
    // Objective cross terms and constraint squares are written unchanged, so MAX and TINY pass in
    // those places.
    enum class Term { ObjectiveSquare, ObjectiveCross, ConstraintSquare, ConstraintCross };
    const struct {
        Term term;
        double coefficient;
        // A null refusal means the model must be written and read back equal; otherwise the named
        // message is expected.
        const std::string* refusal;
    } cases[] = {
        {Term::ObjectiveSquare, 1e308, &doubled},
        {Term::ObjectiveSquare, -MAX, &doubled},
        {Term::ObjectiveSquare, std::nextafter(MAX / 2, MAX), &doubled},
        {Term::ObjectiveSquare, MAX / 2, nullptr},
        {Term::ObjectiveSquare, -MAX / 2, nullptr},
        {Term::ObjectiveSquare, TINY, nullptr},
        {Term::ObjectiveSquare, 3 * TINY, nullptr},
        {Term::ObjectiveSquare, 0.1, nullptr},
        {Term::ObjectiveCross, MAX, nullptr},
        {Term::ObjectiveCross, TINY, nullptr},
        // Halving drops the last bit below twice the smallest normal.
        {Term::ConstraintCross, TINY, &halved},
        {Term::ConstraintCross, -TINY, &halved},
        {Term::ConstraintCross, 3 * TINY, &halved},
        {Term::ConstraintCross, MIN - TINY, &halved},
        {Term::ConstraintCross, std::nextafter(MIN, 1.0), &halved},
        {Term::ConstraintCross, std::nextafter(2 * MIN, 0.0), &halved},
        {Term::ConstraintCross, 2 * TINY, nullptr},
        {Term::ConstraintCross, MIN, nullptr},
        {Term::ConstraintCross, 2 * MIN, nullptr},
        {Term::ConstraintCross, MAX, nullptr},
        {Term::ConstraintCross, -1e308, nullptr},
        {Term::ConstraintCross, 0.1, nullptr},
        {Term::ConstraintSquare, TINY, nullptr},
        {Term::ConstraintSquare, MAX, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coefficient);
        Model m("q");
        const VarRef x = m.add_var("x", Vtype::Real);
        const VarRef y = m.add_var("y", Vtype::Real);
        const bool square = c.term == Term::ObjectiveSquare || c.term == Term::ConstraintSquare;
        Expression term = (square ? x * x : x * y) * c.coefficient;
        if (c.term == Term::ObjectiveSquare || c.term == Term::ObjectiveCross) {
            // The linear x and y give both variables a COLUMNS entry; without one, a quadratic
            // entry on them fails to read, as the Errors test shows.
            m.set_objective(std::move(term) + x + y);
        } else {
            m.set_objective(x + y);
            // The constraint also carries x linearly, and the objective x + y keeps y declared.
            m.constraints_mut().add_constraint(Constraint(std::move(term) + x, Comparator::Le, 1, "c1"));
        }
        if (c.refusal != nullptr) {
            const VexaModelError error = error_of([&] { mps::build_mps_text(m); });
            EXPECT_EQ(error.kind(), ErrorKind::Translation);
            EXPECT_EQ(error.message(), *c.refusal);
            continue;
        }
        const std::string text = mps::build_mps_text(m);
        const Model back = MpsTranslator::translate(text);
        // Contents are compared from each model's side in turn.
        EXPECT_TRUE(back.equal_contents(m)) << text;
        EXPECT_TRUE(m.equal_contents(back)) << text;
    }
}

// Any other name is one field of the NAME line, whatever it looks like.
TEST(MpsWrite, ModelNamesReadBack) {
    // Names that look like header keywords, a comment marker, quotes or non-ASCII bytes all come
    // back unchanged.
    for (const char* name : {"m", "*m", "ROWS", "NAME", "'a'", "ma\xC3\x9F"}) {
        const Model m(std::string{name});
        EXPECT_EQ(MpsTranslator::translate(mps::build_mps_text(m)).name(), name);
    }
}

// An empty name is written as a NAME line without one, which reads back as
// "unnamed".
TEST(MpsWrite, AnEmptyModelNameReadsBackUnnamed) {
    const std::string text = mps::build_mps_text(Model(std::string{}));
    // The header line keeps its padding but has no name field.
    EXPECT_EQ(text.substr(0, text.find('\n')), "NAME          ");
    EXPECT_EQ(MpsTranslator::translate(text).name(), "unnamed");
}

TEST(MpsWrite, Files) {
    const TempDir dir;
    const std::string path = dir.path("model.mps");
    Model m("f");
    m.set_objective(m.add_var("x", Vtype::Real) * 2.0);
    // Success returns no error, and the file then holds exactly the text build_mps_text gives.
    EXPECT_EQ(MpsTranslator::back_translate(m, path), std::nullopt);
    EXPECT_EQ(read_file(path), mps::build_mps_text(m));
    // A path in a directory that does not exist fails with the operating system's message.
    EXPECT_EQ(error_of([&] { MpsTranslator::back_translate(m, dir.path("no/such.mps")); }).message(),
              "No such file or directory (os error 2)");
}

TEST(MpsRoundTrip, TextAndContentsComeBack) {
    for (const Model& model : round_trip_models()) {
        SCOPED_TRACE(model.name());
        // Writing, reading and writing again must give the same text, so the written form of each
        // fixture model is stable.
        const std::string text = mps::build_mps_text(model);
        const Model back = MpsTranslator::translate(text);
        EXPECT_TRUE(back.equal_contents(model)) << text;
        EXPECT_TRUE(model.equal_contents(back)) << text;
        EXPECT_EQ(mps::build_mps_text(back), text);
    }
}

}  // namespace
}  // namespace vexa
