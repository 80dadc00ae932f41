#pragma once
// Dense QUBO matrices: an unconstrained minimisation over binary or spin
// variables as a square row-major matrix of 64-bit floats, with an offset,
// one name per row and the variables' type.
//
// Reading a matrix M into an objective: M[i][i] is the linear bias of
// variable i and M[i][j] + M[j][i] the bias of the pair i < j, so a matrix
// and its transpose give the same model. Writing one back: the linear bias on
// the diagonal and half of each pair's bias in both of its cells, so the
// result is symmetric. Every variable of the environment has a row, in the
// environment's order, also one that the objective does not use, except an
// InvertedBinary ~x whose partner x is there: its terms fold into x's cells
// (term_variables.hpp) and it has no row nor name, so that a sample over the
// names reads back.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/model.hpp"

namespace vexa {

struct QuboForm {
    std::string name;
    std::vector<double> matrix;  // n * n, row-major, symmetric
    std::vector<std::string> variable_names;
    std::size_t n = 0;
    double offset = 0.0;
    Vtype vtype = Vtype::Binary;
};

class QuboTranslator {
public:
    // An unconstrained minimisation named `name` ("unnamed" when absent) in
    // a fresh environment, made before any check, with n variables of
    // `vtype` (Binary when absent) and the matrix's quadratic form plus the
    // offset as objective; see qubo_objective for the failures.
    static Model translate(std::span<const double> values, std::size_t n, std::optional<Vtype> vtype,
                           std::optional<double> offset, const std::optional<std::vector<std::string>>& variable_names,
                           std::optional<std::string> name);
    // The matrix form of an unconstrained quadratic minimisation (checked in
    // that order first, see check_unconstrained_quadratic_minimisation), named
    // after the model; see qubo_form for the rest. The model is only read.
    static QuboForm back_translate(const Model& model);
};

// Registers n variables of type `vtype` with default bounds in `env` (named
// from `names`, else "x_0" ... "x_{n-1}") and returns the quadratic form of
// the first n * n `values` read row-major, plus the offset, over them. Fewer
// than n * n values (n * n overflowing included) is an internal fault.
// Fails with VariableNames when names are given and their number is not n
// (before any registration), and with the environment's error for a name it
// refuses (the variables before it stay registered).
Expression qubo_objective(const ArcEnv& env, std::span<const double> values, std::size_t n, Vtype vtype,
                          std::optional<double> offset, const std::optional<std::vector<std::string>>& names);

// The matrix form of `objective` over all variables of its environment,
// named `name`. The caller has refused higher-order objectives, constraints
// and maximisation. Fails with Vtype when the variables that carry terms have
// several types ("model's variables must be a single vtype") or one other
// than Binary and Spin ("model's vtype must be binary or spin"); no such
// variable gives Binary. Takes the environment's read side once.
QuboForm qubo_form(const Expression& objective, std::string name);

}  // namespace vexa
