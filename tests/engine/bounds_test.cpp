/*
 * Checks how `concretize` turns optional, partly given bounds into concrete bounds for each vtype.
 * It covers the defaults used when nothing is given, which given bounds pass unchanged, and which
 * are refused with an InvalidBounds message naming the faulty side. It also checks that a new
 * variable record starts without a partner. The remaining cases fix the exact text printed for
 * bounds and model specs, and show that format options leave that text unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/bounds.hpp"
#include "engine/core/variable.hpp"
#include "engine/error/error.hpp"
#include "engine/io/bounds_text.hpp"
#include "engine/io/custom_format.hpp"
#include "engine/io/specs_text.hpp"

namespace vexa {
namespace {

const Bound U = Bound::unbounded();
Bound b(double value) { return Bound::bounded(value); }
constexpr double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(EnvBounds, DefaultsPerVtype) {
    // With no bounds given, each binary kind defaults to 0 to 1, Spin to -1 to 1, and Integer and
    // Real to a lower bound of 0 with no upper bound.
    EXPECT_EQ(concretize(std::nullopt, Vtype::Binary), (Bounds{b(0), b(1)}));
    EXPECT_EQ(concretize(std::nullopt, Vtype::InvertedBinary), (Bounds{b(0), b(1)}));
    EXPECT_EQ(concretize(std::nullopt, Vtype::Spin), (Bounds{b(-1), b(1)}));
    EXPECT_EQ(concretize(std::nullopt, Vtype::Integer), (Bounds{b(0), U}));
    EXPECT_EQ(concretize(std::nullopt, Vtype::Real), (Bounds{b(0), U}));
}

TEST(EnvBounds, GivenBounds) {
    struct Case {
        Vtype vtype;
        LazyBounds given;
        Bounds expected;
    };
    const Case accepted[] = {
        {Vtype::Real, {}, {b(0), U}},
        {Vtype::InvertedBinary, {}, {b(0), b(1)}},
        {Vtype::InvertedBinary, {b(-5), std::nullopt}, {b(-5), b(1)}},
        {Vtype::Integer, {b(-3), b(3)}, {b(-3), b(3)}},
        {Vtype::Integer, {U, U}, {U, U}},
        {Vtype::Real, {b(5), b(1)}, {b(5), b(1)}},  // kept as given
        {Vtype::Real, {b(-INF), b(INF)}, {b(-INF), b(INF)}},
    };
    for (const Case& c : accepted) EXPECT_EQ(concretize(c.given, c.vtype), c.expected) << to_string(c.vtype);
}

TEST(EnvBounds, RefusedBounds) {
    struct Case {
        Vtype vtype;
        LazyBounds given;
        const char* message;
    };
    const Case refused[] = {
        {Vtype::Binary, {}, "invalid bounds: cannot set bounds for vtype Binary"},
        {Vtype::Spin, {b(-1), b(1)}, "invalid bounds: cannot set bounds for vtype Spin"},
        {Vtype::Integer, {b(0.5), b(3)}, "invalid bounds: Invalid lower bound for integer variable."},
        {Vtype::Integer, {b(0), b(2.5)}, "invalid bounds: Invalid upper bound for integer variable."},
        {Vtype::Integer, {b(0.5), b(2.5)}, "invalid bounds: Invalid lower and upper bound for integer variable."},
        {Vtype::Integer, {b(0.5), U}, "invalid bounds: Invalid lower bound for integer variable."},
        {Vtype::Integer, {U, b(2.5)}, "invalid bounds: Invalid upper bound for integer variable."},
        {Vtype::Integer, {std::nullopt, b(INF)}, "invalid bounds: Invalid upper bound for integer variable."},
        {Vtype::Integer, {b(NaN), std::nullopt}, "invalid bounds: Invalid lower bound for integer variable."},
    };
    for (const Case& c : refused) {
        try {
            concretize(c.given, c.vtype);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const VexaModelError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::InvalidBounds);
            EXPECT_EQ(error.display(), c.message);
        }
    }
}

TEST(EnvBounds, NewRecordHasNoPartner) {
    // The record is built without checking the name, and `partner` starts empty.
    Variable v = Variable::make("1 not checked", Vtype::Integer, LazyBounds{b(1), b(4)});
    EXPECT_EQ(v.name.str(), "1 not checked");
    EXPECT_FALSE(v.partner.has_value());
    EXPECT_EQ(v.bounds, (Bounds{b(1), b(4)}));
    // Spin refuses even an empty LazyBounds, because any given bounds object counts.
    EXPECT_THROW(Variable::make("s", Vtype::Spin, LazyBounds{}), VexaModelError);
}

TEST(EnvText, BoundsTexts) {
    const FormatOpt py = FormatOpt::py();
    EXPECT_EQ(dbg_string(LazyBounds{b(0), std::nullopt}, py), "LazyBounds(lower=0, upper=None)");
    EXPECT_EQ(fmt_string(LazyBounds{b(0), std::nullopt}, py), "Bounds(lower=0, upper=None)");
    // `fmt` of LazyBounds labels itself "Bounds" and keeps the sign of -0. Concrete Bounds prints
    // 0, and prints None and Unbounded differently.
    EXPECT_EQ(fmt_string(LazyBounds{b(-0.0), U}, py), "Bounds(lower=-0, upper=Unbounded)");
    EXPECT_EQ(fmt_string(Bounds{b(-0.0), U}, py), "Bounds(lower=0, upper=Unbounded)");
    EXPECT_EQ(fmt_string(Bounds{b(0), b(1)}, py), "Bounds(lower=0, upper=1)");
    EXPECT_EQ(dbg_string(Bounds{b(0), b(1)}, py), "Bounds(lower=0, upper=1)");
    // Large values are printed in full digits rather than in exponent form.
    EXPECT_EQ(fmt_string(Bounds{b(2.5), b(1e21)}, py), "Bounds(lower=2.5, upper=1000000000000000000000)");
    EXPECT_EQ(fmt_string(Bounds{b(NaN), b(-INF)}, py), "Bounds(lower=NaN, upper=-inf)");
    EXPECT_EQ(dbg_string(LazyBounds{}, py), "LazyBounds(lower=None, upper=None)");
    EXPECT_EQ(fmt_string(LazyBounds{}, py), "Bounds(lower=None, upper=None)");
    // The options are not read.
    const FormatOpt sol = FormatOpt::py_sol(DEFAULT_SOLUTION_PRINT_OPTIONS);
    for (FormatOpt opt : {FormatOpt::plain(), sol}) {
        EXPECT_EQ(fmt_string(Bounds{b(0), b(1)}, opt), "Bounds(lower=0, upper=1)");
        EXPECT_EQ(dbg_string(LazyBounds{b(0), std::nullopt}, opt), "LazyBounds(lower=0, upper=None)");
    }
}

TEST(EnvText, SpecsTexts) {
    Specs none;
    const std::string empty_text =
        "ModelSpecs(sense=None, vtype=None, constraints=None, max_degree=None, max_constraint_degree=None, "
        "max_num_variables=None)";
    // The sets are built as Integer, Binary and LessEqual, Equality, but print in a fixed order
    // rather than construction order.
    Specs full{Sense::Min, VtypeSet{Vtype::Integer, Vtype::Binary}, CtypeSet{Ctype::LessEqual, Ctype::Equality}, 2, 1,
               10};
    const std::string full_text =
        "ModelSpecs(sense=Minimize, vtype=Binary | Integer, constraints=Equality | LessEqual, max_degree=2, "
        "max_constraint_degree=1, max_num_variables=10)";
    for (FormatOpt opt : {FormatOpt::plain(), FormatOpt::py(), FormatOpt::py_sol(DEFAULT_SOLUTION_PRINT_OPTIONS)}) {
        EXPECT_EQ(fmt_string(none, opt), empty_text);
        EXPECT_EQ(dbg_string(full, opt), full_text);
    }
    Specs empty_set;
    empty_set.vtypes = VtypeSet{};
    // An empty set prints nothing after "vtype=", which is distinct from None for an unset field.
    EXPECT_NE(fmt_string(empty_set, FormatOpt::py()).find("vtype=, constraints="), std::string::npos);
}

}  // namespace
}  // namespace vexa
