/*
 * Tests Constraint. The constructor moves the left side's constant to the right, unnamed
 * constraints take a generated "c{n}" name from a shared counter, and names are checked against
 * rules that include Unicode letters and reserved prefixes. Further tests cover renaming,
 * substitution that fails without changing anything, identity versus content equality, and debug
 * text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "engine/core/constraint_collection.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// The message of the error `fn` throws, or "" when it throws none.
template <class Fn>
std::string error_of(Fn&& fn, ErrorKind kind) {
    try {
        fn();
    } catch (const VexaModelError& error) {
        // The kind is checked as a separate expectation, so the returned message alone need not
        // show it.
        EXPECT_EQ(error.kind(), kind);
        return error.display();
    }
    return "";
}

// The number a generated "c{n}" name carries.
std::uint64_t counter_of(const Constraint& c) { return std::stoull(c.name().substr(1)); }

// Each test gets integer x and y in a fresh environment.
class ConstraintTest : public ::testing::Test {
protected:
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Integer);
    VarRef y = env.insert("y", Vtype::Integer);
};

TEST_F(ConstraintTest, TheConstantMovesToTheRightSide) {
    // 2x + 3 <= 10 becomes 2x <= 7: the constant 3 leaves the left side and is subtracted from 10.
    const Constraint c(x * 2.0 + 3.0, Comparator::Le, 10.0, "cap");
    EXPECT_EQ(c.lhs().offset(), 0.0);
    EXPECT_EQ(c.lhs().linear(x.id()), 2.0);
    EXPECT_EQ(c.rhs(), 7.0);
    EXPECT_EQ(c.name(), "cap");
    EXPECT_FALSE(c.auto_name());
    EXPECT_EQ(c.ctype(), Ctype::LessEqual);

    // 5 == 5 leaves a degree-0 left side and an rhs of 5 - 5 = 0.
    const Constraint k(Expression(env, 5.0), Comparator::Eq, 5.0);
    EXPECT_EQ(k.lhs().degree(), 0u);
    EXPECT_EQ(k.rhs(), 0.0);

    // An infinite constant keeps the arithmetic: inf - inf on both sides.
    const Constraint inf(x + std::numeric_limits<double>::infinity(), Comparator::Ge, 1.0, "big");
    EXPECT_TRUE(std::isnan(inf.lhs().offset()));
    EXPECT_EQ(inf.rhs(), -std::numeric_limits<double>::infinity());
}

TEST_F(ConstraintTest, GeneratedNamesTakeTheCounterOnlyWhenUnnamed) {
    const Constraint a(Expression::from_var(x), Comparator::Le, 1.0);
    const Constraint named(Expression::from_var(x), Comparator::Le, 1.0, "n");
    EXPECT_THROW(Constraint(Expression::from_var(x), Comparator::Le, 1.0, ""), VexaModelError);
    const Constraint b(Expression::from_var(x), Comparator::Le, 1.0);
    EXPECT_TRUE(a.auto_name());
    EXPECT_EQ(a.name()[0], 'c');
    // b's counter directly follows a's, so neither the named constraint nor the rejected empty
    // name took a number.
    EXPECT_EQ(counter_of(b), counter_of(a) + 1);
}

TEST_F(ConstraintTest, NameRules) {
    const std::string start =
        "constraint name invalid: constraint names must start with an alphabetical character, is ";
    const std::string reserved = "constraint name invalid: constraint names cannot start with one of 'inf, nan', is ";
    // Reserved names start with inf or nan in any letter case, while shorter or embedded forms
    // such as "in" and "xnan" pass.
    const struct {
        const char* name;
        std::string message;  // "" when the name is accepted
    } cases[] = {
        {"", "constraint name invalid: constraint names cannot be empty strings"},
        {"1x", start + "1"},
        {"_x", start + "_"},
        {" x", start + " "},
        {"\xC2\xAA"
         "b",
         ""},  // U+00AA, the first alphabetic character above ASCII
        {"\xC3\x97"
         "x",
         start + "\xC3\x97"},  // U+00D7 multiplication sign
        {"\xE2\x82\xAC", start + "\xE2\x82\xAC"},
        {"\xFF"
         "x",
         start + "\xEF\xBF\xBD"},  // malformed UTF-8
        {"Infeasible", reserved + "Infeasible"},
        {"INFO", reserved + "INFO"},
        {"inflow", reserved + "inflow"},
        {"nancy", reserved + "nancy"},
        {"NaN_1", reserved + "NaN_1"},
        {"i", ""},
        {"in", ""},
        {"na", ""},
        {"xnan", ""},
        {"\xC3\xA9lan", ""},  // élan
        {"a b!", ""},
        {"\xC4\xB0nf", ""},  // İnf: lower-cases to i + U+0307, not "inf"
        {"\xCE\xA3x", ""},   // Greek capital sigma
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_of([&] { Constraint::check_name(c.name); }, ErrorKind::ConstraintNameInvalid), c.message);
    }
    // No name at all is accepted.
    EXPECT_NO_THROW(Constraint::check_name(std::nullopt));
}

TEST_F(ConstraintTest, SetNameClearsTheGeneratedFlagAndARejectedNameChangesNothing) {
    Constraint c(Expression::from_var(x), Comparator::Le, 1.0);
    const std::string before = c.name();
    // The rejected name leaves both the name and the generated flag as they were.
    EXPECT_THROW(c.set_name("nan"), VexaModelError);
    EXPECT_EQ(c.name(), before);
    EXPECT_TRUE(c.auto_name());
    c.set_name("limit");
    EXPECT_EQ(c.name(), "limit");
    EXPECT_FALSE(c.auto_name());
}

TEST_F(ConstraintTest, SubstitutionKeepsTheNewConstantOnTheLeft) {
    Constraint c(Expression::from_var(x), Comparator::Le, 3.0, "c");
    // x <= 3 with x = y + 1 becomes y + 1 <= 3: unlike the constructor, substitution leaves the
    // new constant on the left.
    c.substitute(x, y + 1.0);
    EXPECT_EQ(c.lhs().linear(y.id()), 1.0);
    EXPECT_EQ(c.lhs().offset(), 1.0);
    EXPECT_EQ(c.rhs(), 3.0);

    const ArcEnv other = ArcEnv::make_default();
    const VarRef z = other.insert("z", Vtype::Binary);
    const Constraint before = c;
    // z belongs to another environment, so the substitution fails and c still equals its copy.
    EXPECT_THROW(c.substitute(x, Expression::from_var(z)), VexaModelError);
    EXPECT_TRUE(c.eq(before));
}

TEST_F(ConstraintTest, IdentityAndContentEquality) {
    const Constraint a(x + y, Comparator::Le, 1.0, "a");
    const Constraint b(x + y, Comparator::Le, 1.0, "b");
    // eq compares names: a and b differ only in name, which equal_contents ignores.
    EXPECT_FALSE(a.eq(b));
    EXPECT_TRUE(a.equal_contents(b));
    Constraint renamed(x + y, Comparator::Le, 1.0);
    renamed.adopt_name("a");
    EXPECT_TRUE(a.eq(renamed));  // auto_name differs only

    EXPECT_FALSE(a.equal_contents(Constraint(x + y, Comparator::Ge, 1.0, "a")));
    EXPECT_FALSE(a.equal_contents(Constraint(x + y, Comparator::Le, 2.0, "a")));
    const Constraint nan(x + y, Comparator::Le, std::numeric_limits<double>::quiet_NaN(), "a");
    // A NaN rhs makes a constraint unequal to itself under eq.
    EXPECT_FALSE(nan.eq(nan));

    // Another environment with the same variables: equal in content only.
    const Constraint copy = a.deep_clone(env.deep_clone());
    EXPECT_FALSE(a.eq(copy));
    EXPECT_TRUE(a.equal_contents(copy));
    EXPECT_EQ(copy.name(), "a");
}

TEST_F(ConstraintTest, DebugListsTheFieldsInOrder) {
    // The rhs -0.0 prints with its sign, and the quote in the name is escaped as \".
    const Constraint c(Expression(env), Comparator::Le, -0.0, "n\"m");
    const std::string text = c.debug();
    EXPECT_EQ(text.rfind("Constraint { lhs: Expression { envidx: ", 0), 0u) << text;
    EXPECT_NE(text.find("num_vars: 0 }, rhs: -0.0, comparator: Le, name: \"n\\\"m\", auto_name: false }"),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace vexa
