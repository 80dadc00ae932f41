#pragma once
// Evaluation against samples that name their variables: an expression or
// constraints on one row of a solution, and a whole solution against a model.
//
// Solutions hold no environment, so a row reaches an expression through a
// dense sample filled by name: every variable of the environment needs a
// value (an InvertedBinary one takes 1 minus its partner's). All checks are
// exact: there is no tolerance on objective values, constraints or bounds.

#include <span>
#include <string>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/model.hpp"
#include "engine/core/solution.hpp"

namespace vexa {

// Fills `dense` from the row of `view` for every variable of `env` (the
// caller holds env's read side); VariableNotExisting names a variable the
// row lacks.
void fill_dense_sample(const Environment& env, const SampleView& view, std::vector<double>& dense);

// The value of `e` on one row; VariableNotExisting when `e` names a variable
// that its environment no longer holds (the id), then when the row lacks a
// variable of e's environment, used by `e` or not.
double evaluate_sample_view(const Expression& e, const SampleView& view);

// The value of `e` on every row of `solution`, in row order, computed a block
// of rows at a time. VariableNotExisting when `e` names a variable that its
// environment no longer holds (the id); then, with at least one row, every
// variable of e's environment needs a column (VariableNotExisting names the
// first that has none); without rows the result is empty.
std::vector<double> evaluate_rows(const Expression& e, const Solution& solution);

// Whether the constraint holds on a dense sample: Eq value == rhs, Le value
// <= rhs, Ge value >= rhs; NaN never holds.
bool evaluate_sample_quick(const Constraint& constraint, std::span<const double> sample);
// Each constraint's outcome under its key, in the collection's order.
NamedMap<bool> constraint_satisfaction_map(const ConstraintCollection& constraints, std::span<const double> sample);

// Copies of the model's constraints that one row violates, under their keys
// in the collection's order (exact tests, as evaluate_sample_quick). A
// constraint that names a variable the environment no longer holds fails
// with VariableNotExisting (the id); every variable of the model's
// environment needs a value in the row.
ConstraintCollection violated_constraints(const Model& model, const SampleView& view);

// Every row of `solution` checked against `model`: objective values, each
// constraint's and each column's bound flags, and feasibility (all
// constraints and all bounds hold), in a new solution that keeps the input's
// columns, counts, energies, timing and sense. Fails with Evaluation
// "variable '{}' is not contained in sample" for a model variable without a
// column; with at least one row, with VariableNotExisting for a variable of
// the environment without a column, then for a column that names no
// variable of the environment. The input is never changed.
Solution evaluate_solution(const Model& model, const Solution& solution);

}  // namespace vexa
