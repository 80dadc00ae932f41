/*
 * Checks the engine's small value types through their printed and compared forms. It covers
 * number_text's positional decimal output, enum sets and their equality, the text of senses,
 * comparators, bounds and variable names, and sense parsing. It also tests how Specs checks one
 * requirement against another field by field and how it prints. Each case pairs an input with its
 * exact expected result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/types/bound.hpp"
#include "engine/types/cmp.hpp"
#include "engine/types/number_text.hpp"
#include "engine/types/specs.hpp"
#include "engine/types/varname.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {
namespace {

TEST(NumberText, ShortestDigitsLaidOutPositionally) {
    // 1e23 prints as a 1 and 23 zeros rather than the nearest double's exact decimal expansion,
    // since only the shortest digits that read back are kept and then padded with zeros. Negative
    // zero keeps its sign.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1"},
        {-2.0, "-2"},
        {3.0, "3"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1e23, "100000000000000000000000"},
        {1e20, "100000000000000000000"},
        {1e-6, "0.000001"},
        {123.456, "123.456"},
        {-0.0, "-0"},
        {0.0, "0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.text;

    // The smallest subnormal: 323 zeros after the point, then its one digit.
    EXPECT_EQ(number_text(5e-324), "0." + std::string(323, '0') + "5");

    // The largest double: its 17 shortest digits followed by zeros, 309 digits in all.
    std::string max = number_text(1.7976931348623157e308);
    EXPECT_EQ(max.size(), 309u);
    EXPECT_EQ(max.substr(0, 17), "17976931348623157");
    EXPECT_EQ(max.find_first_not_of('0', 17), std::string::npos);
}

TEST(NumberText, ReadsBackAsTheSameValue) {
    // Reading each text back with stod gives the same double, even for values such as 0.1 + 0.2
    // that need seventeen digits.
    for (double value : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 1.5e-300, -7.25e15})
        EXPECT_EQ(std::stod(number_text(value)), value);
}

TEST(EnumSets, PrintInValueOrderJoinedByBars) {
    // A set built from Inequality also prints LessEqual and GreaterEqual, and duplicates in the
    // input collapse, as the next case shows.
    EXPECT_EQ(to_string(to_enumset(std::vector<Ctype>{Ctype::Inequality})), "Inequality | LessEqual | GreaterEqual");
    EXPECT_EQ(to_string(to_enumset(std::vector<Ctype>{Ctype::LessEqual, Ctype::Equality, Ctype::LessEqual})),
              "Equality | LessEqual");
    // An empty set prints as an empty string.
    EXPECT_EQ(to_string(to_enumset(std::vector<Vtype>{})), "");
    // Applying ~ to one enumerator gives the set of all the others.
    EXPECT_EQ(to_string(~Vtype::Real), "Binary | InvertedBinary | Spin | Integer");
    EXPECT_EQ(to_string(CtypeSet::all()), "Unconstrained | Equality | Inequality | LessEqual | GreaterEqual");
}

TEST(EnumSets, EnumeratorEqualsOnlyTheSetOfItself) {
    // A set equals an enumerator only when that enumerator is its single member.
    EXPECT_TRUE((VtypeSet{Vtype::Binary} == Vtype::Binary));
    EXPECT_FALSE((VtypeSet{Vtype::Binary, Vtype::Spin} == Vtype::Binary));
    EXPECT_FALSE((VtypeSet{} == Vtype::Binary));
}

TEST(ValueTypes, PrintedForms) {
    EXPECT_EQ(to_string(Vtype::InvertedBinary), "InvertedBinary");
    EXPECT_EQ(to_string(Sense::Min), "Minimize");
    EXPECT_EQ(to_string(Sense::Max), "Maximize");
    EXPECT_EQ(to_string(Comparator::Ge), ">=");
    EXPECT_EQ(to_string(Bound::bounded(3.0)), "3");
    EXPECT_EQ(to_string(Bound::bounded(-0.0)), "-0");
    EXPECT_EQ(to_string(Bound::unbounded()), "Unbounded");
    // inverted adds a tilde each time instead of removing one, so inverting ~x gives ~~x.
    EXPECT_EQ(VarName("x").inverted().str(), "~x");
    EXPECT_EQ(VarName("~x").inverted().str(), "~~x");
    EXPECT_EQ(VarName("").inverted().str(), "~");
    // parse_sense accepts both the short and the full name but is case-sensitive.
    EXPECT_EQ(parse_sense("Max"), Sense::Max);
    EXPECT_EQ(parse_sense("Minimize"), Sense::Min);
    EXPECT_EQ(parse_sense("minimize"), std::nullopt);
}

TEST(ValueTypes, NanBoundIsUnequalToItself) {
    Bound nan = Bound::bounded(std::nan(""));
    // A bounded NaN compares unequal even to itself, like the double it holds, while two unbounded
    // bounds are equal.
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(Bound::unbounded() == Bound::unbounded());
}

TEST(Specs, SatisfiesFieldByField) {
    // A default Specs sets no requirement. satisfies(other) asks whether this spec meets the
    // limits other sets, so any field other sets that this one leaves open fails.
    Specs any;
    EXPECT_TRUE(any.satisfies(any));
    EXPECT_FALSE(any.satisfies(Specs{.sense = Sense::Min}));

    Specs binary{.vtypes = VtypeSet{Vtype::Binary}};
    // A vtype set passes when it is a subset of the allowed set, so an empty allowed set admits
    // only an empty set.
    EXPECT_TRUE(binary.satisfies(Specs{.vtypes = VtypeSet{Vtype::Binary, Vtype::Spin}}));
    EXPECT_FALSE(binary.satisfies(Specs{.vtypes = VtypeSet{}}));
    EXPECT_TRUE((Specs{.vtypes = VtypeSet{}}).satisfies(Specs{.vtypes = VtypeSet{}}));

    Specs inequality{.constraints = to_enumset(std::vector<Ctype>{Ctype::Inequality})};
    // LessEqual alone meets an Inequality requirement, and so does an empty constraint set, but
    // Equality does not.
    EXPECT_TRUE((Specs{.constraints = CtypeSet{Ctype::LessEqual}}).satisfies(inequality));
    EXPECT_TRUE((Specs{.constraints = CtypeSet{}}).satisfies(inequality));
    EXPECT_FALSE((Specs{.constraints = CtypeSet{Ctype::Equality}}).satisfies(inequality));

    Specs degree_two{.max_degree = 2};
    // A degree limit is met when this one is no higher than the required maximum.
    EXPECT_TRUE(degree_two.satisfies(Specs{.max_degree = 2}));
    EXPECT_TRUE(degree_two.satisfies(Specs{.max_degree = 3}));
    EXPECT_FALSE(degree_two.satisfies(Specs{.max_degree = 1}));
    EXPECT_FALSE(any.satisfies(Specs{.max_num_variables = 10}));
}

TEST(Specs, PrintedForm) {
    // Unset fields print as None.
    EXPECT_EQ(to_string(Specs{}),
              "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, max_constraint_degree=None, "
              "max_num_variables=None)");
    Specs some{.sense = Sense::Max,
               .vtypes = VtypeSet{},
               .constraints = CtypeSet{Ctype::Equality},
               .max_degree = 2,
               .max_constraint_degree = 1,
               .max_num_variables = 40};
    // An empty vtype set prints as nothing after the equals sign, which sets it apart from None.
    EXPECT_EQ(to_string(some),
              "ModelSpecs(sense=Maximize, vtype=, constraints=Equality, max_degree=2, max_constraint_degree=1, "
              "max_num_variables=40)");
}

}  // namespace
}  // namespace vexa
