// LP text into models and models into LP text: variable order, types and
// bounds, expressions, the written layout, refusals, and round trips.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/types/number_text.hpp"
#include "tests/engine/translate_fixtures.hpp"

namespace vexa {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(LpBuild, VariablesInByteOrderWithTypesAndBounds) {
    const Model model = LpTranslator::translate(
        "\\ Problem name: m\nMinimize\n obj: x10 + x2 + X1 + 0 a\nSubject To\n c: free1 >= 1\n"
        "Bounds\n x10 <= 5\n x2 >= -5\n X1 free\n -inf <= a <= inf\n g <= 3\n b2 >= 0\n"
        "Generals\n g n\nBinaries\n b1 b2 n\nEnd");
    EXPECT_EQ(model.name(), "m");
    EXPECT_EQ(describe_variables(model),
              "X1 Real [U, U]; a Real [-inf, inf]; b1 Binary [0, 1]; b2 Binary [0, 1]; free1 Real [0, U]; "
              "g Integer [0, 3]; n Binary [0, 1]; x10 Real [0, 5]; x2 Real [-5, U]");
    EXPECT_EQ(format_expression(model.objective()), "X1 + x10 + x2");
    EXPECT_EQ(LpTranslator::translate("Minimize\n x\nEnd").name(), "unnamed");
}

TEST(LpBuild, Expressions) {
    const struct {
        const char* objective;
        const char* text;
    } cases[] = {
        {"x ^ 2", "x^2"},
        {"2 ^ 3 x", "8 x"},
        {"- - x", "-x"},
        {"x - + y", "x + y"},
        {"x y z", "x y z"},
        {"[ 2 x * y ] / 2", "x y"},
        {"[ x ^ 2 + 2 x * y ] / 2 + 3", "0.5 x^2 + x y + 3"},
        {"2 (x + y) 3", "6 x + 6 y"},
        {"(x + (y) z", "x z + y z"},
        {"1e-5 x - 2.5e1", "0.00001 x - 25"},
        {"x ) * ^ y", "x y"},
    };
    for (const auto& c : cases) {
        const Model model = LpTranslator::translate(std::string("min\n") + c.objective + "\nEnd");
        EXPECT_EQ(format_expression(model.objective()), c.text) << c.objective;
    }
}

TEST(LpBuild, ConstraintsNamesAndSides) {
    const Model model = LpTranslator::translate("min\nst\n 3 x + 5 <= 11\n c1: x + y = 2\nEnd");
    const auto& entries = model.constraints().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].key, "c0");
    EXPECT_EQ(format_expression(entries[0].constraint.lhs()), "3 x");
    EXPECT_EQ(entries[0].constraint.rhs(), 6.0);
    EXPECT_EQ(entries[1].key, "c1");
    EXPECT_EQ(entries[1].constraint.comparator(), Comparator::Eq);
}

TEST(LpBuild, Errors) {
    const struct {
        const char* text;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {"min\n x ^ 3\nEnd", ErrorKind::Translation,
         "line 2: LP files do not support powering a variable with a power != 2.0, is '3' a number after the caret (^) "
         "symbol"},
        {"min\n x ^ y\nEnd", ErrorKind::Translation, "line 2: expected a number after the caret (^) symbol"},
        {"min\n x ^ -2\nEnd", ErrorKind::Translation, "line 2: expected a number after the caret (^) symbol"},
        {"min\n 2 ^\nEnd", ErrorKind::Translation, "line 2: expected a number after the caret (^) symbol"},
        {"min\n (x + y) ^ 2\nEnd", ErrorKind::Translation,
         "line 2: a group in parentheses or brackets cannot be raised to a power"},
        {"min\n x\nbounds\n x = 1\nbin\n x\nEnd", ErrorKind::Translation,
         "line 4: Invalid lower bound for binary variable 'x'. Is 1, expected 0"},
        {"min\n x\nbounds\n x <= 0\nbin\n x\nEnd", ErrorKind::Translation,
         "line 4: Invalid upper bound for binary variable 'x'. Is 0, expected 1"},
        {"min\n x\nbounds\n x <= 2.5\ngen\n x\nEnd", ErrorKind::Translation,
         "line 4: Invalid bound for variable 'x'. Is 2.5, expected integer"},
        {"min\n x\nbounds\n -2.5 <= x\ngen\n x\nEnd", ErrorKind::Translation,
         "line 4: Invalid bound for variable 'x'. Is -2.5, expected integer"},
        // A bound the environment refuses names the variable and the line.
        {"min\n x\nbounds\n x >= inf\ngen\n x\nEnd", ErrorKind::InvalidBounds,
         "line 4, variable 'x': Invalid lower bound for integer variable."},
        {"min\n x\n\nbounds\n x <= 3\n x <= -inf\ngen\n x\nEnd", ErrorKind::InvalidBounds,
         "line 6, variable 'x': Invalid upper bound for integer variable."},
        // Names the model refuses: its reasons, after the line that names them.
        {"st\n : x <= 1\nEnd", ErrorKind::ConstraintNameInvalid, "line 2: constraint names cannot be empty strings"},
        {"min\n x\nst\n c: x >= 0\n inflow: x <= 1\nEnd", ErrorKind::ConstraintNameInvalid,
         "line 5: constraint names cannot start with one of 'inf, nan', is inflow"},
        {"st\n NaNrow: x <= 1\nEnd", ErrorKind::ConstraintNameInvalid, nullptr},
        {"st\n x <= 1\n c0: x >= 0\nEnd", ErrorKind::DuplicateConstraintName, "line 3: c0"},
        {"bounds\n 3x <= 1\nEnd", ErrorKind::VariableNameInvalid, "line 2: must start with an alphabetic character."},
        {"min\n x\nst\n c: x >= 0\nbin\n x\n b.1\nEnd", ErrorKind::VariableNameInvalid,
         "line 7: must only contain alphanumeric characters, '_', ',', ')' or '('"},
    };
    for (const auto& c : cases) {
        const VexaModelError error = error_of([&] { LpTranslator::translate(c.text); });
        EXPECT_EQ(error.kind(), c.kind) << c.text;
        if (c.message != nullptr) {
            EXPECT_EQ(error.message(), c.message) << c.text;
        }
    }
}

TEST(LpBuild, HostileExpressionsStayBounded) {
    std::string long_term = "min\n";
    for (int k = 0; k < 100000; ++k) long_term += " x";
    EXPECT_EQ(error_of([&] { LpTranslator::translate(long_term + "\nEnd"); }).message(),
              "line 2: expression too large: a term holds more than 256 factors");
    std::string groups = "min\n";
    for (int k = 0; k < 40; ++k) groups += " (a" + std::to_string(k) + " + b" + std::to_string(k) + ")";
    EXPECT_EQ(error_of([&] { LpTranslator::translate(groups + "\nEnd"); }).message(),
              "line 2: expression too large: a product would hold more than 65536 terms");
    std::string levels = "min\n";
    for (int k = 0; k < 20000; ++k) levels += "( 2 ";
    for (int k = 0; k < 1000; ++k) levels += " + v" + std::to_string(k);
    EXPECT_EQ(error_of([&] { LpTranslator::translate(levels + "\nEnd"); }).message(),
              "line 2: expression too large: the products of groups in the text hold too many terms for its length");
    // Numbers or variables after a product of groups rewrite all its terms:
    // charged too, so a short text cannot multiply a product of groups by
    // many factors.
    // The same for a product of many variables times sums: each of its
    // terms is as long as its factors.
    std::string groups_after = "min\n";
    for (int k = 0; k < 240; ++k) groups_after += " y" + std::to_string(k);
    for (int k = 0; k < 15; ++k) groups_after += " (a" + std::to_string(k) + " + b" + std::to_string(k) + ")";
    EXPECT_EQ(error_of([&] { LpTranslator::translate(groups_after + "\nEnd"); }).message(),
              "line 2: expression too large: its products of groups hold too many terms");
    std::string product = "min\n";
    for (int k = 0; k < 10; ++k) product += " (a" + std::to_string(k) + " + b" + std::to_string(k) + ")";
    const struct {
        const char* factor;
        int count;
        const char* message;
    } factors[] = {
        {" y", 240, "line 2: expression too large: its products of groups hold too many terms"},
        {" 2", 100000,
         "line 2: expression too large: the products of groups in the text hold too many terms for its length"},
    };
    for (const auto& f : factors) {
        std::string text = product;
        for (int k = 0; k < f.count; ++k) text += f.factor;
        EXPECT_EQ(error_of([&] { LpTranslator::translate(text + "\nEnd"); }).message(), f.message) << f.factor;
    }
    // A long chain of openings is one group, built without recursion.
    const Model nested = LpTranslator::translate("min\n" + std::string(100000, '(') + "x\nEnd");
    EXPECT_EQ(format_expression(nested.objective()), "x");
}

// The reading that the builder's own ways of adding terms must give bit for
// bit: the general operators, as the builder applies them token by token.
// A term starts as its sign and is multiplied by each factor in turn (a
// number, a variable, a variable squared, a group); a sum starts at 0 and
// adds its terms in order; "[ ... ] / 2" is the group of 0.5 times the group
// of its contents.
struct Factor {
    Factor(double n) : number(n) {}
    Factor(const char* v) : name(v) {}
    Factor(Expression g) : group(std::move(g)) {}

    double number = 1.0;
    const char* name = nullptr;
    bool squared = false;
    std::optional<Expression> group;
};

Factor squared(const char* name) {
    Factor factor(name);
    factor.squared = true;
    return factor;
}

class General {
public:
    explicit General(const Model& model) : model_(model) {}

    Expression term(double sign, std::initializer_list<Factor> factors) const {
        Expression value(model_.environment(), sign);
        for (const Factor& f : factors) {
            if (f.group)
                mul_assign(value, *f.group);
            else if (f.name == nullptr)
                mul_assign(value, f.number);
            else if (f.squared)
                mul_assign(value, pow(model_.var(f.name), 2));
            else
                mul_assign(value, model_.var(f.name));
        }
        return value;
    }
    Expression sum(std::initializer_list<Expression> terms) const {
        Expression value(model_.environment(), 0.0);
        for (const Expression& t : terms) add_assign(value, t);
        return value;
    }
    Expression halved(std::initializer_list<Expression> terms) const { return sum({term(1.0, {0.5, sum(terms)})}); }

private:
    const Model& model_;
};

// Terms of a number times one or two variables, and a number times a
// (halved) group, over each type that LP text gives (Binary b, c; Integer
// g, h; Real x, y): squares and products reduce by type, zero biases are
// skipped or kept, and signed zeros and NaN come out as the general
// operators make them.
TEST(LpBuild, TermsReadAsTheGeneralOperatorsMakeThem) {
    const struct {
        const char* objective;
        std::function<Expression(const General&)> general;
    } cases[] = {
        {"3 x * y", [](const General& o) { return o.sum({o.term(1, {3.0, "x", "y"})}); }},
        {"x * x + g * g + b * b - c c",
         [](const General& o) {
             return o.sum(
                 {o.term(1, {"x", "x"}), o.term(1, {"g", "g"}), o.term(1, {"b", "b"}), o.term(-1, {"c", "c"})});
         }},
        {"2 b * x + x * b - g * c + h g",
         [](const General& o) {
             return o.sum(
                 {o.term(1, {2.0, "b", "x"}), o.term(1, {"x", "b"}), o.term(-1, {"g", "c"}), o.term(1, {"h", "g"})});
         }},
        {"x ^ 2 - 2.5 g ^ 2 + 4 b ^ 2 + 0 y ^ 2",
         [](const General& o) {
             return o.sum({o.term(1, {squared("x")}), o.term(-1, {2.5, squared("g")}), o.term(1, {4.0, squared("b")}),
                           o.term(1, {0.0, squared("y")})});
         }},
        {"2 x * 3 y - 0 x * y + 2 x 0 * y + x * 2 * 0.5 h",
         [](const General& o) {
             return o.sum({o.term(1, {2.0, "x", 3.0, "y"}), o.term(-1, {0.0, "x", "y"}),
                           o.term(1, {2.0, "x", 0.0, "y"}), o.term(1, {"x", 2.0, 0.5, "h"})});
         }},
        // 1e400 (inf) x ^ 2 adds inf * 0.0 (NaN) to the offset; x * 1e400 * y
        // gives y the NaN of 0.0 * inf; 1e-200 * 1e-200 keeps a 0.0 entry of x that
        // y then skips.
        {"1e400 x ^ 2 + 1e400 x * 0 y + 1e400 0 x * y + x * 1e400 * y + 1e-200 x * 1e-200 y + x 1e-200 1e-200",
         [](const General& o) {
             return o.sum({o.term(1, {INF, squared("x")}), o.term(1, {INF, "x", 0.0, "y"}),
                           o.term(1, {INF, 0.0, "x", "y"}), o.term(1, {"x", INF, "y"}),
                           o.term(1, {1e-200, "x", 1e-200, "y"}), o.term(1, {"x", 1e-200, 1e-200})});
         }},
        {"x * y - x * y + b * b - b + 3 x - 4 + 2 y ^ 2 - - x",
         [](const General& o) {
             return o.sum({o.term(1, {"x", "y"}), o.term(-1, {"x", "y"}), o.term(1, {"b", "b"}), o.term(-1, {"b"}),
                           o.term(1, {3.0, "x"}), o.term(-1, {4.0}), o.term(1, {2.0, squared("y")}),
                           o.term(-1, {"x"})});
         }},
        {"[ x * y + 2 x ^ 2 - b * b ] / 2 - [ g * g ] / 2 + 3 [ x * y ] / 2",
         [](const General& o) {
             return o.sum({o.term(1, {o.halved({o.term(1, {"x", "y"}), o.term(1, {2.0, squared("x")}),
                                                o.term(-1, {"b", "b"})})}),
                           o.term(-1, {o.halved({o.term(1, {"g", "g"})})}),
                           o.term(1, {3.0, o.halved({o.term(1, {"x", "y"})})})});
         }},
        // A halved product that rounds to 0.0 is no term of the half, and a
        // 0.0 entry of the contents none either; a group's 0.0 entry times
        // inf is NaN.
        {"[ 4.9e-324 x * y + 3 ] / 2 + 1e400 [ x * y - x * y ] / 2 + 1e400 ( g * h - g * h ) + 2 ( x * y + 3 )",
         [](const General& o) {
             return o.sum({o.term(1, {o.halved({o.term(1, {4.9e-324, "x", "y"}), o.term(1, {3.0})})}),
                           o.term(1, {INF, o.halved({o.term(1, {"x", "y"}), o.term(-1, {"x", "y"})})}),
                           o.term(1, {INF, o.sum({o.term(1, {"g", "h"}), o.term(-1, {"g", "h"})})}),
                           o.term(1, {2.0, o.sum({o.term(1, {"x", "y"}), o.term(1, {3.0})})})});
         }},
        // A term's entry joins the sum after the terms that wait in it: x
        // is 1e16 + 1 + 1, which rounds to 1e16 at each step.
        {"x * y + ( 1e16 x ) + x + x",
         [](const General& o) {
             return o.sum({o.term(1, {"x", "y"}), o.term(1, {o.sum({o.term(1, {1e16, "x"})})}), o.term(1, {"x"}),
                           o.term(1, {"x"})});
         }},
        // The numbers before the variables multiply from the left.
        {"1e200 1e200 1e-200 x * y + 3 0.1 0.7 g * h",
         [](const General& o) {
             return o.sum({o.term(1, {1e200, 1e200, 1e-200, "x", "y"}), o.term(1, {3.0, 0.1, 0.7, "g", "h"})});
         }},
        // Halves that are not the last factor of a number's term.
        {"[ x * y ] / 2 y + x [ b * b ] / 2 + [ x ] / 2 * 2",
         [](const General& o) {
             return o.sum({o.term(1, {o.halved({o.term(1, {"x", "y"})}), "y"}),
                           o.term(1, {"x", o.halved({o.term(1, {"b", "b"})})}),
                           o.term(1, {o.halved({o.term(1, {"x"})}), 2.0})});
         }},
    };
    for (const auto& c : cases) {
        const Model model = LpTranslator::translate(std::string("min\n obj: ") + c.objective +
                                                    "\nst\n r: x + y + g + h + b + c >= 0\nbin\n b c\ngen\n g h\nEnd");
        const Expression general = c.general(General(model));
        EXPECT_TRUE(model.objective().identical(general))
            << c.objective << "\nread:    " << model.objective().debug() << "\ngeneral: " << general.debug();
    }
}

// Numbers between the variables of a term are charged as a product's
// factors: the product of two sums of 255 and its 62 factors 1, and a sum of
// 255 times 121 factors 1, leave 132 of an expression's 2^22 below its limit;
// each number between x and y charges the two terms of 2 x, so of 100 the
// 67th, on line 70, goes past it. After 65, y charges the four terms of its
// product with 2 x, which go past it on y's line, 69.
TEST(LpBuild, NumbersBetweenVariablesAreCharged) {
    const auto sum = [](char name) {
        std::string text = "(";
        for (int k = 0; k < 255; ++k) text += (k ? " + " : " ") + std::string(1, name) + std::to_string(k);
        return text + " )";
    };
    const auto ones = [](int count) {
        std::string text;
        for (int k = 0; k < count; ++k) text += " 1";
        return text;
    };
    const struct {
        int numbers;
        const char* message;
    } cases[] = {
        {100, "line 70: expression too large: its products of groups hold too many terms"},
        {65, "line 69: expression too large: its products of groups hold too many terms"},
    };
    for (const auto& c : cases) {
        std::string text = "min\n obj: " + sum('a') + sum('b') + ones(62) + " + " + sum('d') + ones(121) + "\n + 2 x\n";
        for (int k = 0; k < c.numbers; ++k) text += " 2\n";
        EXPECT_EQ(error_of([&] { LpTranslator::translate(text + " y\nEnd"); }).message(), c.message) << c.numbers;
    }
}

// The worked example: every variable type, every bounds form, each
// comparator, a quadratic objective and a quadratic constraint.
Model demo_model() {
    Model m("demo", Sense::Min);
    const VarRef x = m.add_var("x", Vtype::Real);
    const VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(-5), Bound::bounded(10)});
    const VarRef z = m.add_var("z", Vtype::Binary);
    const VarRef w = m.add_var("w", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::unbounded()});
    const VarRef v = m.add_var("v", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::bounded(4)});
    m.set_objective(x * 3.0 + y * 2.0 - z + x * x + x * y * 4.0 + 5.0);
    auto& constraints = m.constraints_mut();
    constraints.add_constraint(Constraint(x + y, Comparator::Le, 10, "c1"));
    constraints.add_constraint(Constraint(y * 2.0 - z, Comparator::Ge, 1, "c2"));
    constraints.add_constraint(Constraint(w - v, Comparator::Eq, 0, "c3"));
    constraints.add_constraint(Constraint(x * y + z * 2.0, Comparator::Le, 8, "q1"));
    return m;
}

const char* const DEMO_TEXT = R"(\ Model demo
\ Problem name: demo

Minimize
 [ 2 x * x + 8 x * y ] / 2 + 3 x + 2 y - 1 z + 0 w + 0 v + 5
Subject To
 c1: 1 x + 1 y <= 10
 c2: 2 y - 1 z >= 1
 c3: 1 w - 1 v = 0
 q1: [ 1 x * y ] + 2 z <= 8
Bounds
 x >= 0
 -5 <= y <= 10
 w free
 v free
 v <= 4
Binaries
 z
Generals
 y
End)";

TEST(LpWrite, WorkedExample) { EXPECT_EQ(LpTranslator::build_string(demo_model()), DEMO_TEXT); }

TEST(LpWrite, SmallModels) {
    EXPECT_EQ(LpTranslator::build_string(Model("e", Sense::Max)),
              "\\ Model e\n\\ Problem name: e\n\nMaximize\n\nSubject To\n\nBounds\n\n\nEnd");

    Model m("m");
    const VarRef x = m.add_var("x", Vtype::Real);
    const VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(-5), Bound::bounded(10)});
    m.set_objective(Expression(m.environment(), -5.0));
    auto& constraints = m.constraints_mut();
    constraints.add_constraint(Constraint(Expression(m.environment()), Comparator::Le, 5, "c1"));
    constraints.add_constraint(Constraint(y - x * 3.0, Comparator::Ge, 0, "c2"));
    constraints.add_constraint(Constraint(x * y - x * 3.0, Comparator::Le, 0, "q1"));
    constraints.add_constraint(Constraint(x * 1.0, Comparator::Le, -5, "c4"));
    EXPECT_EQ(LpTranslator::build_string(m),
              "\\ Model m\n\\ Problem name: m\n\nMinimize\n + 0 x + 0 y - 5\nSubject To\n c1:  <= 5\n"
              " c2: - 3 x + 1 y >= 0\n q1: [ 1 x * y ] - 3 x <= 0\n c4: 1 x <= -5\nBounds\n x >= 0\n"
              " -5 <= y <= 10\nGenerals\n y\nEnd");
}

TEST(LpWrite, LongListsAndObjectivesWrap) {
    Model m("w");
    Expression objective(m.environment());
    for (int k = 0; k < 40; ++k)
        add_assign(objective, m.add_var((k < 10 ? "b0" : "b") + std::to_string(k), Vtype::Binary));
    m.set_objective(std::move(objective));
    const std::string text = LpTranslator::build_string(m);
    const std::size_t list = text.find("Binaries\n");
    ASSERT_NE(list, std::string::npos);
    const std::string first = text.substr(list + 9, text.find('\n', list + 9) - list - 9);
    EXPECT_EQ(first.size(), 1u + 87);
    EXPECT_EQ(first.substr(0, 5), " b00 ");
    EXPECT_NE(text.find("\nb22 b23"), std::string::npos);
    // The objective spreads over lines that each start with one blank.
    const std::size_t first_term = text.find("Minimize\n") + 9;
    EXPECT_EQ(text.substr(first_term, 6), " 1 b00");
    EXPECT_NE(text.find("\n + 1 b1"), std::string::npos);

    const std::string long_name(100, 'n');
    EXPECT_EQ(lp::wrap_words({"a", long_name, "b"}, 88), (std::vector<std::string>{"a", long_name, "b"}));
    EXPECT_EQ(lp::wrap_words({}, 88), std::vector<std::string>{});
}

TEST(LpWrite, Refusals) {
    const auto refused = [](auto&& build) {
        Model m("r");
        build(m);
        return error_of([&] { LpTranslator::build_string(m); });
    };
    const struct {
        std::function<void(Model&)> build;
        ErrorKind kind;
        const char* message;
    } cases[] = {
        {[](Model& m) {
             const VarRef x = m.add_var("x", Vtype::Real);
             m.set_objective(x * m.add_var("y", Vtype::Real) * x);
         },
         ErrorKind::Translation, "cannot create an LP file from a model with higher order terms"},
        {[](Model& m) { m.add_var("s", Vtype::Spin); }, ErrorKind::Translation,
         "LP files cannot contain variables of type SPIN"},
        {[](Model& m) { m.set_objective(Expression::from_var(~m.add_var("x", Vtype::Binary))); },
         ErrorKind::Translation, "cannot write the inverted binary variable '~x' to an LP file"},
        {[](Model& m) { m.set_objective(Expression::from_var(m.add_var("f(1,2)", Vtype::Real))); },
         ErrorKind::Translation, "cannot write the variable name 'f(1,2)' to an LP file: it would not read back"},
        {[](Model& m) { m.add_var("g(1)", Vtype::Integer); }, ErrorKind::Translation,
         "cannot write the variable name 'g(1)' to an LP file: it would not read back"},
        {[](Model& m) { m.constraints_mut().put("c\\x", Constraint(Expression(m.environment()), Comparator::Le, 1)); },
         ErrorKind::Translation, "cannot write the constraint name 'c\\x' to an LP file: it would not read back"},
        {[](Model& m) { m.constraints_mut().put("a:b", Constraint(Expression(m.environment()), Comparator::Le, 1)); },
         ErrorKind::Translation, "cannot write the constraint name 'a:b' to an LP file: it would not read back"},
        {[](Model& m) { m.constraints_mut().put("a<=b", Constraint(Expression(m.environment()), Comparator::Le, 1)); },
         ErrorKind::Translation, "cannot write the constraint name 'a<=b' to an LP file: it would not read back"},
        {[](Model& m) { m.set_name("two\nlines"); }, ErrorKind::Translation,
         "cannot write the model name 'two\nlines' to an LP file: it holds a line break"},
        {[](Model& m) { m.set_objective(m.add_var("x", Vtype::Real) * INF); }, ErrorKind::Translation,
         "cannot write the coefficient inf to an LP file"},
        {[](Model& m) { m.set_objective(Expression(m.environment(), std::nan(""))); }, ErrorKind::Translation,
         "cannot write the coefficient NaN to an LP file"},
        // The objective's quadratic coefficients are written doubled.
        {[](Model& m) {
             const VarRef x = m.add_var("x", Vtype::Real);
             m.set_objective(x * m.add_var("y", Vtype::Real) * 1e308 + x);
         },
         ErrorKind::Translation,
         "cannot write the objective term x * y to an LP file: its doubled coefficient is not finite"},
    };
    for (const auto& c : cases) {
        const VexaModelError error = refused(c.build);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.message(), c.message);
    }
    // Up to half the largest double the doubled coefficient is finite, and
    // halved again when read.
    Model largest("l");
    const VarRef p = largest.add_var("p", Vtype::Real);
    largest.set_objective(p * largest.add_var("q", Vtype::Real) * (std::numeric_limits<double>::max() / 2) + p);
    EXPECT_TRUE(LpTranslator::translate(LpTranslator::build_string(largest)).equal_contents(largest));
    // A higher-order term whose coefficient is zero is not written.
    Model zero("z");
    const VarRef a = zero.add_var("a", Vtype::Real);
    zero.set_objective((a * a * a) * 0.0 + a);
    EXPECT_NO_THROW(LpTranslator::build_string(zero));
}

TEST(LpWrite, Files) {
    const TempDir dir;
    const std::string path = dir.path("model.lp");
    EXPECT_EQ(LpTranslator::back_translate(demo_model(), path), std::nullopt);
    EXPECT_EQ(read_file(path), DEMO_TEXT);
    // A model that cannot be written leaves the file untouched.
    Model spin("s");
    spin.add_var("s", Vtype::Spin);
    EXPECT_THROW(LpTranslator::back_translate(spin, path), VexaModelError);
    EXPECT_EQ(read_file(path), DEMO_TEXT);
    const VexaModelError missing =
        error_of([&] { LpTranslator::back_translate(demo_model(), dir.path("no/such.lp")); });
    EXPECT_EQ(missing.kind(), ErrorKind::Translation);
    EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
}

TEST(LpRoundTrip, TextAndContentsComeBack) {
    for (const Model& model : round_trip_models()) {
        SCOPED_TRACE(model.name());
        const std::string text = LpTranslator::build_string(model);
        const Model back = LpTranslator::translate(text);
        EXPECT_TRUE(back.equal_contents(model)) << text;
        EXPECT_TRUE(model.equal_contents(back)) << text;
        EXPECT_EQ(LpTranslator::build_string(back), text);
    }
}

}  // namespace
}  // namespace vexa
