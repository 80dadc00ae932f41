#pragma once
// Binary quadratic models in sparse array form: variable names, one type, an
// offset, linear biases with the positions of their variables, and quadratic
// biases with the positions of their two variables (positions count from 0
// into the names).
//
// Reading arrays into an objective adds every entry as a term, in order:
// nothing is merged or sorted first, so repeated positions and pairs add up,
// and a pair of one position twice is the variable times itself (a binary
// square is the variable, a spin square 1). Writing one back lists the
// variables that carry the objective's terms in first-seen order, their
// linear biases densely (0.0 where there is none) and one entry per pair,
// with InvertedBinary variables folded into their partners
// (term_variables.hpp).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/model.hpp"

namespace vexa {

// Read-only views of the input arrays. Biases and positions come in pairs
// (linear) and triples (quadratic): the arrays of each group have one length.
struct BqmArrays {
    std::span<const double> linear;
    std::span<const std::uint64_t> linear_positions;
    std::span<const double> quadratic;
    std::span<const std::uint64_t> rows;
    std::span<const std::uint64_t> cols;
};

struct BqmForm {
    double offset = 0.0;
    std::vector<double> linear;  // one per name
    std::vector<double> quadratic;
    std::vector<std::uint64_t> rows;  // positions into variable_names
    std::vector<std::uint64_t> cols;
    Vtype vtype = Vtype::Binary;
    std::vector<std::string> variable_names;
};

class BqmTranslator {
public:
    // A minimisation named `name` ("unnamed" when absent) in a fresh
    // environment with one variable per name and the arrays' objective; see
    // bqm_objective for the failures.
    static Model translate(std::span<const std::string> names, Vtype vtype, double offset, const BqmArrays& arrays,
                           std::optional<std::string> name);
    // The array form of an unconstrained quadratic minimisation (checked in
    // that order first, see check_unconstrained_quadratic_minimisation); see
    // bqm_form for the rest. The model is only read.
    static BqmForm back_translate(const Model& model);
};

// Registers one variable of type `vtype` with default bounds per name in
// `env` (any type is taken) and returns offset + the linear terms + the
// pair products over them. Fails with the environment's error for a name it
// refuses (the variables before it stay registered). Arrays of one group
// with different lengths, and a position not below the number of names
// ("index out of bounds: the len is {} but the index is {}"), are internal
// faults, raised before the objective is built.
Expression bqm_objective(const ArcEnv& env, std::span<const std::string> names, Vtype vtype, double offset,
                         const BqmArrays& arrays);

// The array form of `objective`. The caller has refused higher-order
// objectives, constraints and maximisation. Fails with Vtype when the
// variables that carry terms are not all of one type ("variables have
// different vtypes", also when there is none) or their type is neither Binary
// nor Spin ("vtype is not Vtype.BINARY or Vtype.SPIN"). Takes the
// environment's read side once.
BqmForm bqm_form(const Expression& objective);

}  // namespace vexa
