/*
 * Checks the text that format_expression gives for expressions: higher-degree terms come before
 * lower ones and the constant comes last, and repeated variables print as powers. Coefficients of
 * one are dropped and signs join the terms. Numbers, including NaN, infinities and large or tiny
 * values, print without exponent notation. Names are normalised when printed, and formatting a
 * term whose variable has left the environment raises a fault. The fixture gives every test a
 * fresh default environment holding the integer variables x, y and z.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/core/ops.hpp"
#include "engine/io/custom_format.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

class ExprText : public ::testing::Test {
protected:
    // gtest builds the fixture anew for each test, so removing x in FormsAndFaults does not reach
    // the other tests.
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Integer);
    VarRef y = env.insert("y", Vtype::Integer);
    VarRef z = env.insert("z", Vtype::Integer);
};

TEST_F(ExprText, Examples) {
    // Giving x's id twice makes the key the product x·x·y, which the text shows as x^2 y.
    const VarId xxy[] = {x.id(), x.id(), y.id()};
    Expression cubic(env);
    // The cubic term goes straight into the higher-order part with coefficient 1, with no
    // operators used to build it.
    cubic.ensure_higher_order().add(xxy, 1.0);
    const struct {
        Expression e;
        const char* text;
    } cases[] = {
        {x * 2.0 - y + 3.0, "2 x - y + 3"},
        {x * y - x * x * 1.5, "-1.5 x^2 + x y"},
        {x * y * z, "x y z"},
        {x * y * z + x * y * 2.0 - x + 1.0, "x y z + 2 x y - x + 1"},
        {cubic, "x^2 y"},
        {-x, "-x"},
        {x - y * 2.0, "x - 2 y"},
        {-x - y, "-x - y"},
        {x * 0.5 + 1e-7, "0.5 x + 0.0000001"},
        {Expression(env, 3.0), "3"},
        {Expression(env, -3.0), "-3"},
        {Expression(env, -2.5), "-2.5"},
        {Expression(env, -0.0), "0"},
        {Expression(env), "0"},
        {x - x, "0"},
        {x * 1.0000000000000002, "1.0000000000000002 x"},
        {-x * 2.0 + y, "-2 x + y"},
        {x * y * z - x * x, "x y z - x^2"},
        {x * x * 3.0, "3 x^2"},
        {Expression(env, std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {x + std::numeric_limits<double>::infinity(), "x + inf"},
        {x - std::numeric_limits<double>::infinity(), "x - inf"},
        {x * std::numeric_limits<double>::quiet_NaN(), "NaN x + NaN"},
        {x * 1e21, "1000000000000000000000 x"},
    };
    // EXPECT_EQ keeps going after a mismatch, so one wrong case does not hide the others.
    for (const auto& c : cases) EXPECT_EQ(format_expression(c.e), c.text);
}

TEST_F(ExprText, NamesAreNormalisedWithTheText) {
    // The decoders accept names the name rules would refuse.
    Environment::Entry a{0, Variable::make("a  b", Vtype::Real, std::nullopt)};
    Environment::Entry b{1, Variable::make("c+-d", Vtype::Real, std::nullopt)};
    std::vector<Environment::Entry> records;
    records.push_back(std::move(a));
    records.push_back(std::move(b));
    // The second argument, 2, is the next id. The records keep ids 0 and 1 without passing through
    // insert.
    ArcEnv decoded(Environment::from_records(std::move(records), 2));
    Expression e(decoded);
    e.linear_mut().add(0, 1.0);
    e.linear_mut().add(1, 1.0);
    // The doubled space prints as one and the run "+-" prints as "-", even inside a name.
    EXPECT_EQ(format_expression(e), "a b + c-d");
}

TEST_F(ExprText, FormsAndFaults) {
    const Expression e = x * 2.0;
    EXPECT_EQ(fmt_string(e, FormatOpt::py()), "2 x");
    EXPECT_EQ(fmt_string(e, FormatOpt::plain()), "2 x");
    EXPECT_EQ(fmt_string(e, FormatOpt::py_sol(DEFAULT_SOLUTION_PRINT_OPTIONS)), "2 x");
    // The debug form with these options is the same string as the expression's own debug().
    EXPECT_EQ(dbg_string(e, FormatOpt::py()), e.debug());
    // e still holds a term in x, which the environment no longer has, so formatting it is an
    // internal fault.
    env.remove(x);
    EXPECT_THROW(format_expression(e), InternalFault);
}

}  // namespace
}  // namespace vexa
