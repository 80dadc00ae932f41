/*
 * Checks how constraints, constraint collections and whole models are rendered as text under three
 * format options: PY, PLAIN and a solution-print option. Constraints print in a short one-line
 * form and collections inside braces. Models print either in a long sectioned form (objective,
 * Subject To, Bounds, then one section per variable type) that wraps at eighty bytes, or in a
 * one-line short form. fmt_string with the solution option throws InternalFault for every kind
 * tested, and models refuse PLAIN as well.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/ops.hpp"
#include "engine/io/constraint_text.hpp"
#include "engine/io/custom_format.hpp"
#include "engine/io/model_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

const FormatOpt PY = FormatOpt::py();
const FormatOpt PLAIN = FormatOpt::plain();
const FormatOpt SOL = FormatOpt::py_sol(DEFAULT_SOLUTION_PRINT_OPTIONS);

// Wraps optional lower and upper bounds into the LazyBounds that add_var takes.
LazyBounds bounds(std::optional<Bound> lower, std::optional<Bound> upper) { return LazyBounds{lower, upper}; }

class ConstraintText : public ::testing::Test {
protected:
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef y = env.insert("y", Vtype::Binary);
    VarRef z = env.insert("z", Vtype::Integer);
    VarRef w = env.insert("w", Vtype::Real);
};

TEST_F(ConstraintText, Constraints) {
    // Each case pairs a constraint with its expected PY and PLAIN text; the two differ only for a
    // -0.0 right side, which PLAIN prints with its sign.
    const struct {
        Constraint c;
        const char* py;
        const char* plain;
    } cases[] = {
        {Constraint(x + y, Comparator::Le, 1.0, "a"), "x + y <= 1", "x + y <= 1"},
        {Constraint(z * 2.0 - w, Comparator::Ge, -3.5, "a"), "2 z - w >= -3.5", "2 z - w >= -3.5"},
        {Constraint(x * y, Comparator::Eq, 0.0, "a"), "x y == 0", "x y == 0"},
        {Constraint(Expression(env), Comparator::Le, 5.0, "a"), "0 <= 5", "0 <= 5"},
        {Constraint(Expression::from_var(x), Comparator::Le, -0.0, "a"), "x <= 0", "x <= -0"},
        // An infinite constant leaves NaN on the left.
        {Constraint(x + std::numeric_limits<double>::infinity(), Comparator::Le, 1.0, "a"), "x + NaN <= -inf",
         "x + NaN <= -inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fmt_string(c.c, PY), c.py);
        // Under PY, dbg_string is expected to give the same text as fmt_string.
        EXPECT_EQ(dbg_string(c.c, PY), c.py);
        EXPECT_EQ(fmt_string(c.c, PLAIN), c.plain);
    }
    // Under PLAIN, dbg_string gives the constraint's own debug text, which keeps -0.0 as written.
    EXPECT_EQ(dbg_string(cases[4].c, PLAIN), cases[4].c.debug());
    EXPECT_NE(cases[4].c.debug().find("rhs: -0.0"), std::string::npos);
    EXPECT_THROW(fmt_string(cases[0].c, SOL), InternalFault);
    EXPECT_THROW(dbg_string(cases[0].c, SOL), InternalFault);
}

TEST_F(ConstraintText, Collections) {
    ConstraintCollection c;
    EXPECT_EQ(fmt_string(c, PY), "{}");
    c.add_constraint(Constraint(x + y, Comparator::Le, 1.0, "other"), "capacity");
    // A single entry stays on one line, keyed by the name given to add_constraint and not by the
    // constraint's own name.
    EXPECT_EQ(fmt_string(c, PY), "{capacity: x + y <= 1}");
    c.add_constraint(Constraint(z * 2.0 - w, Comparator::Ge, -3.5, "balance"));
    // Without an explicit name the constraint's own name is used, and two entries switch to one
    // indented line each, with trailing commas.
    EXPECT_EQ(fmt_string(c, PY), "{\n  capacity: x + y <= 1,\n  balance: 2 z - w >= -3.5,\n}");
    EXPECT_EQ(fmt_string(c, PLAIN), "todo");
    EXPECT_THROW(fmt_string(c, SOL), InternalFault);
    // For collections, dbg_string ignores the option and gives the debug text for all three
    // options.
    for (const FormatOpt& opt : {PY, PLAIN, SOL}) EXPECT_EQ(dbg_string(c, opt), c.debug());
}

// The model of the long-form example: x, y Binary; z Integer in [0, 10];
// w Real from -5; v Real unbounded.
class ModelText : public ::testing::Test {
protected:
    // Adds a seven-term constraint long enough to cross the eighty-byte limit; the length of the
    // name passed in decides where the wrap falls.
    void add_balance(const char* name) {
        const Expression lhs = x * z * 0.5 - y * w * 2.0 + x * 12.5 - y * 7.25 + z * 3.0 - w + v * 1000.0;
        m.constraints_mut().add_constraint(Constraint(lhs, Comparator::Ge, -3.5, name));
    }

    Model m{"example", Sense::Min};
    VarRef x = m.add_var("x", Vtype::Binary);
    VarRef y = m.add_var("y", Vtype::Binary);
    VarRef z = m.add_var("z", Vtype::Integer, bounds(Bound::bounded(0), Bound::bounded(10)));
    // w has only a lower bound, so it prints as -5 <= w; v with neither bound prints as v
    // unbounded, and the binaries get no Bounds line.
    VarRef w = m.add_var("w", Vtype::Real, bounds(Bound::bounded(-5), Bound::unbounded()));
    VarRef v = m.add_var("v", Vtype::Real, bounds(Bound::unbounded(), Bound::unbounded()));

    // SetUp runs after member initialisation, so the objective and the capacity constraint exist
    // in every test before add_balance is called.
    void SetUp() override {
        m.set_objective(x * y * 2.0 + x * 3.0 - z * 1.5 + w + 4.0);
        m.constraints_mut().add_constraint(Constraint(x + y, Comparator::Le, 1.0, "capacity"));
    }
};

TEST_F(ModelText, LongFormWrapsAtEightyBytes) {
    add_balance("balance_long_name");
    // The balance line runs past eighty bytes, so its last term moves to a continuation line
    // indented by four spaces; the type sections list names in insertion order.
    EXPECT_EQ(fmt_string(m, PY),
              "Model: example\n"
              "Minimize\n"
              "  2 * x * y + 3 * x - 1.5 * z + w + 4\n"
              "Subject To\n"
              "  capacity: x + y <= 1\n"
              "  balance_long_name: 0.5 * x * z - 2 * y * w + 12.5 * x - 7.25 * y + 3 * z - w\n"
              "    + 1000 * v >= -3.5\n"
              "Bounds\n"
              "  0 <= z <= 10\n"
              "  -5 <= w\n"
              "  v unbounded\n"
              "Binary\n"
              "  x y\n"
              "Integer\n"
              "  z\n"
              "Real\n"
              "  w v");
}

TEST_F(ModelText, AComparatorAtColumnEightyMovesToTheNextLine) {
    add_balance("balance");
    // With the shorter name all seven terms fit, and only the comparator and the right side move
    // to the next line.
    const std::string text = fmt_string(m, PY);
    EXPECT_NE(text.find("  balance: 0.5 * x * z - 2 * y * w + 12.5 * x - 7.25 * y + 3 * z - w + 1000 * v\n"
                        "    >= -3.5\n"),
              std::string::npos)
        << text;
}

TEST_F(ModelText, ShortForm) {
    // The short form writes products as 2 x y, without the stars the long form uses.
    EXPECT_EQ(dbg_string(m, PY),
              "Model(name=example, sense=Minimize, objective=2 x y + 3 x - 1.5 z + w + 4, "
              "constraints={capacity: x + y <= 1})");
    // Models accept only PY; both forms throw for the other two options.
    for (const FormatOpt& opt : {PLAIN, SOL}) {
        EXPECT_THROW(fmt_string(m, opt), InternalFault);
        EXPECT_THROW(dbg_string(m, opt), InternalFault);
    }
}

TEST(ModelTextEdges, EmptyPartsAndTermForms) {
    Model m("e", Sense::Max);
    // With no objective terms, the model still prints the sense header and an indented empty
    // objective line, and no further sections.
    EXPECT_EQ(fmt_string(m, PY), "Model: e\nMaximize\n  ");

    const VarRef a = m.add_var("a", Vtype::Integer);
    const VarRef b = m.add_var("b", Vtype::Spin);
    Expression cube(m.environment());
    const VarId aab[] = {a.id(), a.id(), b.id()};
    // The cubic term a * a * b goes directly into the higher-order store with coefficient -1.
    cube.ensure_higher_order().add(aab, -1.0);
    m.set_objective(cube + a * a - a * 2.5 + b * -1.0 - 4.0);
    m.constraints_mut().add_constraint(Constraint(Expression(m.environment()), Comparator::Le, 5.0, "c1"));
    m.constraints_mut().add_constraint(Constraint(-a + b - a * b * 2.5, Comparator::Eq, 0.0, "c2"));
    // Terms go highest degree first, a -1 coefficient prints only a minus sign, an empty side
    // prints nothing before the comparator, the integer a gets a 0 <= a line, and Spin comes
    // before Integer.
    EXPECT_EQ(fmt_string(m, PY),
              "Model: e\nMaximize\n  -a * a * b + a * a - 2.5 * a - b - 4\n"
              "Subject To\n  c1:  <= 5\n  c2: -2.5 * a * b - a + b == 0\n"
              "Bounds\n  0 <= a\nSpin\n  b\nInteger\n  a");
    // The flag marks the first term: a leading negative keeps its sign attached, a later 1 prints
    // only the joining plus, and NaN prints as a coefficient.
    EXPECT_EQ(coefficient_text(-2.5, true), "-2.5 * ");
    EXPECT_EQ(coefficient_text(1.0, false), "+ ");
    EXPECT_EQ(coefficient_text(std::numeric_limits<double>::quiet_NaN(), false), "+ NaN * ");
}

TEST(ModelTextEdges, LongNamesAndMultiByteCharacters) {
    const std::string long_name(80, 'n');
    Model m(long_name, Sense::Min);
    // The first write wraps at once; the next wrap trims the leading break.
    EXPECT_EQ(fmt_string(m, PY), "\nModel: " + long_name + "\nMinimize\n  ");
    m.set_objective(Expression(m.environment(), 4.0));
    for (int i = 0; i < 40; ++i) {
        std::string name(1, 'v');
        name += std::to_string(i);
        m.add_var(name, Vtype::Binary);
    }
    // Once more text follows, the output starts directly with Model:, so the leading break is
    // gone.
    const std::string text = fmt_string(m, PY);
    EXPECT_EQ(text.rfind("Model: ", 0), 0u) << text;

    // 40 two-byte characters count as 80 bytes.
    std::string wide = "\xC3\xA9";
    for (int i = 0; i < 5; ++i) wide += wide;                                                // 32 characters, 64 bytes
    Model u(wide + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", Sense::Min);  // 78 bytes
    // The 78-byte name plus its prefix passes eighty bytes even though it is far fewer characters,
    // so counting bytes makes this name wrap at once.
    EXPECT_EQ(fmt_string(u, PY).front(), '\n');
}

}  // namespace
}  // namespace vexa
