/*
 * Tests the text forms of environments and variables under three format options. These are a short
 * display listing names, a debug form that spells out every record, and per-variable lines whose
 * shown bounds depend on the vtype. The solution-printing option refuses some displays with
 * InternalFault, and so does the plain option for an environment. A removed variable still formats
 * through its reference. The parsers for print layout and metadata display, and their error
 * messages, are checked last.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/arc_env.hpp"
#include "engine/io/custom_format.hpp"
#include "engine/io/environment_text.hpp"
#include "engine/io/variable_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

const FormatOpt PY = FormatOpt::py();
const FormatOpt SOL = FormatOpt::py_sol(DEFAULT_SOLUTION_PRINT_OPTIONS);

// Reads the environment through its shared handle and formats it with the PY option.
std::string text_of_env(const ArcEnv& env) { return fmt_string(*env.read(), PY); }

TEST(EnvText, EnvironmentListsNamesInInsertionOrder) {
    ArcEnv env = ArcEnv::make_default();
    const std::string id = std::to_string(env.id());
    // An empty environment still prints the header and the two-space indent, with nothing after
    // it.
    EXPECT_EQ(text_of_env(env), "Environment " + id + "\n  ");
    env.insert("x", Vtype::Binary);
    env.insert("y", Vtype::Real);
    EXPECT_EQ(text_of_env(env), "Environment " + id + "\n  x, y");
    env.remove(env.lookup("x"));
    env.insert("x", Vtype::Binary);
    // Re-inserting x appends it after y, since the display follows insertion order rather than
    // name or first id.
    EXPECT_EQ(text_of_env(env), "Environment " + id + "\n  y, x");
    EXPECT_THROW(fmt_string(*env.read(), SOL), InternalFault);
    EXPECT_THROW(fmt_string(*env.read(), FormatOpt::plain()), InternalFault);
}

TEST(EnvText, EnvironmentListing) {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    env.insert_inverted(x);
    env.insert("r", Vtype::Real, LazyBounds{Bound::bounded(-2.5), Bound::bounded(1e20)});
    const std::string expected = "Environment { id: " + std::to_string(env.id()) +
                                 ", variables: {"
                                 "0: Variable { bounds: Bounds { lower: Bounded(0.0), upper: Bounded(1.0) }, "
                                 "name: VarName(\"x\"), partner: Some(1), vtype: Binary }, "
                                 "1: Variable { bounds: Bounds { lower: Bounded(0.0), upper: Bounded(1.0) }, "
                                 "name: VarName(\"~x\"), partner: Some(0), vtype: InvertedBinary }, "
                                 "2: Variable { bounds: Bounds { lower: Bounded(-2.5), upper: Bounded(1e20) }, "
                                 "name: VarName(\"r\"), partner: None, vtype: Real }}, "
                                 "lookup: {\"x\": 0, \"~x\": 1, \"r\": 2}, next_idx: 3 }";
    // The debug form comes out the same under all three options.
    for (FormatOpt opt : {PY, SOL, FormatOpt::plain()}) EXPECT_EQ(dbg_string(*env.read(), opt), expected);
}

TEST(EnvText, VariableLines) {
    ArcEnv env = ArcEnv::make_default();
    struct Case {
        const char* name;
        Vtype vtype;
        std::optional<LazyBounds> bounds;
        const char* line;
    };
    const Bound U = Bound::unbounded();
    // Binary, Spin and InvertedBinary lines never show bounds, not even the -3 and 7 given to an
    // InvertedBinary. Integer and Real lines show only bounded sides, with -0.0 printed as 0.
    const Case cases[] = {
        {"x", Vtype::Binary, std::nullopt, "x: Binary"},
        {"s", Vtype::Spin, std::nullopt, "s: Spin"},
        {"i", Vtype::InvertedBinary, LazyBounds{Bound::bounded(-3), Bound::bounded(7)}, "i: InvertedBinary"},
        {"n", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(10)}, "n: Integer(lower=0, upper=10)"},
        {"r", Vtype::Real, LazyBounds{Bound::bounded(-1.5), U}, "r: Real(lower=-1.5)"},
        {"z", Vtype::Real, LazyBounds{Bound::bounded(-0.0), U}, "z: Real(lower=0)"},
        {"t", Vtype::Real, LazyBounds{U, Bound::bounded(2.5)}, "t: Real(upper=2.5)"},
        {"u", Vtype::Real, LazyBounds{U, U}, "u: Real"},
    };
    // insert returns the new variable's reference, and that reference is what gets formatted.
    for (const Case& c : cases) EXPECT_EQ(fmt_string(env.insert(c.name, c.vtype, c.bounds), PY), c.line);
}

TEST(EnvText, VariableListingAndDeletedForms) {
    ArcEnv env = ArcEnv::make_default();
    const std::string id = std::to_string(env.id());
    VarRef x = env.insert("x", Vtype::Binary);
    EXPECT_EQ(dbg_string(x, PY), "Variable(name=\"x\", vtype=Binary, id=0, env=" + id + ")");
    EXPECT_EQ(fmt_string(x, FormatOpt::plain()), "Var(x)");
    EXPECT_EQ(dbg_string(x, FormatOpt::plain()), "Var(id=0, env_id=" + id + ")");
    // The reference outlives its record, so formatting it afterwards gives the deleted forms
    // below.
    env.remove(x);
    EXPECT_EQ(fmt_string(x, PY), "<deleted>");
    EXPECT_EQ(dbg_string(x, PY), "DeletedVariable(id=0, env=" + id + ")");
    EXPECT_THROW(fmt_string(x, SOL), InternalFault);
    EXPECT_THROW(dbg_string(x, SOL), InternalFault);
}

// Parsing is exact: Row with a capital letter and after with a trailing space both fail.
TEST(EnvText, PrintOptionTexts) {
    EXPECT_EQ(parse_print_layout("row"), PrintLayout::Row);
    EXPECT_EQ(parse_print_layout("column"), PrintLayout::Column);
    EXPECT_FALSE(parse_print_layout("Row").has_value());
    EXPECT_FALSE(parse_show_metadata("after ").has_value());
    EXPECT_EQ(parse_show_metadata("hide"), ShowMetadata::Hide);
    EXPECT_EQ(invalid_print_layout_message(""), "Invalid spec ''. Expected one of 'row', 'column'.");
    EXPECT_EQ(invalid_show_metadata_message("x"), "Invalid spec 'x'. Expected one of 'before', 'after', 'hide'.");
}

}  // namespace
}  // namespace vexa
