/*
 * Helpers for the LP and MPS translation tests. error_of runs an action and hands back the model
 * error it throws, and describe_variables flattens a model's variables into one string that can be
 * compared. TempDir and read_file give a test a scratch directory and the bytes written into it,
 * and round_trip_models builds fresh models by value, so each test gets its own copy.
 */
#pragma once
// What the LP and MPS tests share: the error an action throws, a summary of
// a model's variables, temporary files, and models for round trips.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"
#include "engine/types/number_text.hpp"

namespace vexa {

// Returns the VexaModelError the action throws, while any other exception passes through to the
// test. If nothing is thrown, the test is marked failed and an Internal error is returned so the
// caller can carry on.
template <class Action>
VexaModelError error_of(Action&& action) {
    try {
        action();
    } catch (const VexaModelError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return VexaModelError(ErrorKind::Internal, "no error");
}

// "name Vtype [lower, upper]" per variable in the environment's order, "U"
// for an unbounded side.
inline std::string describe_variables(const Model& model) {
    // An unbounded side prints as U and a bounded one goes through number_text, so a lower bound
    // of -5 shows as -5.
    const auto side = [](const Bound& b) { return b.is_bounded() ? number_text(b.value()) : std::string("U"); };
    std::string out;
    for (const VarRef& var : model.environment().vars()) {
        // The separator goes before every entry but the first, so a single variable gets no
        // trailing semicolon.
        if (!out.empty()) out += "; ";
        const Bounds bounds = var.bounds();
        out += var.name() + " " + std::string(to_string(var.vtype())) + " [" + side(bounds.lower) + ", " +
               side(bounds.upper) + "]";
    }
    return out;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = ::testing::TempDir() + "vx_translate_XXXXXX";
        // mkdtemp overwrites the trailing XXXXXX inside the buffer, so pattern holds the created
        // path afterwards. A failure only records a test failure, and root_ then keeps the
        // unreplaced pattern.
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        root_ = pattern;
    }
    // The directory and everything under it are removed through the shell, with the path
    // single-quoted so spaces in it stay part of the name.
    ~TempDir() { std::system(("rm -rf '" + root_ + "'").c_str()); }
    std::string path(const std::string& name) const { return root_ + "/" + name; }

private:
    std::string root_;
};

inline std::string read_file(const std::string& path) {
    // Binary mode returns the bytes exactly as written, line endings included; a file that cannot
    // be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Models that both formats carry whole: variables created in byte order of
// their names and all used, every type and bounds form that a format keeps,
// each comparator, quadratic objectives and constraints.
inline std::vector<Model> round_trip_models() {
    std::vector<Model> models;
    {
        Model m("mixed", Sense::Min);
        const VarRef a = m.add_var("a", Vtype::Real);
        // b is an integer bounded on both sides. The variables that follow cover the other bound
        // forms: both sides unbounded, upper only, fractional, fixed at one value, default, lower
        // only, and upper only on an integer.
        const VarRef b = m.add_var("b", Vtype::Integer, LazyBounds{Bound::bounded(-5), Bound::bounded(10)});
        const VarRef c = m.add_var("c", Vtype::Binary);
        const VarRef d = m.add_var("d", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::unbounded()});
        const VarRef e = m.add_var("e", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::bounded(4)});
        const VarRef f = m.add_var("f", Vtype::Real, LazyBounds{Bound::bounded(1.5), Bound::bounded(2.5)});
        const VarRef g = m.add_var("g", Vtype::Integer, LazyBounds{Bound::bounded(3), Bound::bounded(3)});
        const VarRef h = m.add_var("h", Vtype::Integer);
        const VarRef k = m.add_var("k", Vtype::Real, LazyBounds{Bound::bounded(-2), Bound::unbounded()});
        const VarRef n = m.add_var("n", Vtype::Integer, LazyBounds{Bound::unbounded(), Bound::bounded(7)});
        // The objective mixes linear terms, a square, a product and a constant.
        m.set_objective(a * 3.0 + b * 2.0 - c + a * a + a * b * 4.0 - f * 0.1 + g * 1e-7 + 5.0);
        auto& constraints = m.constraints_mut();
        constraints.add_constraint(Constraint(a + b, Comparator::Le, 10, "c1"));
        constraints.add_constraint(Constraint(b * 2.0 - c, Comparator::Ge, 1, "c2"));
        constraints.add_constraint(Constraint(d - e, Comparator::Eq, 0, "c3"));
        // q1 is the quadratic constraint, combining a product, a linear term and a square.
        constraints.add_constraint(Constraint(a * b + c * 2.0 + d * d, Comparator::Le, 8, "q1"));
        constraints.add_constraint(Constraint(h + k - n, Comparator::Ge, -2.5, "r2"));
        models.push_back(std::move(m));
    }
    {
        Model m("maximise", Sense::Max);
        const VarRef x = m.add_var("x", Vtype::Real);
        const VarRef y = m.add_var("y", Vtype::Real, LazyBounds{Bound::bounded(-1), Bound::bounded(1)});
        m.set_objective(x * y * -2.0 + x - 0.5);
        m.constraints_mut().add_constraint(Constraint(x * x + y * y, Comparator::Le, 1, "disc"));
        models.push_back(std::move(m));
    }
    {
        Model m("quadratic_only", Sense::Min);
        const VarRef p = m.add_var("p", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(4)});
        const VarRef q = m.add_var("q", Vtype::Real);
        m.set_objective(p * q * 3.0);
        models.push_back(std::move(m));
    }
    // A model with no variables, objective or constraints, built in place from its name and sense.
    models.emplace_back("empty", Sense::Max);
    return models;
}

}  // namespace vexa
