#pragma once
// The ready-made pipelines towards the forms binary solvers take:
//
//   "to-binary-minimization"         binary, spin and integer variables ->
//                                    a minimisation over binary variables
//   "constrained-to-unconstrained"   the same with linear constraints, which
//                                    become penalty terms of the objective

#include "engine/transform/pipeline.hpp"

namespace vexa {

Pipeline to_binary_minimization_pipeline();
Pipeline to_unconstrained_binary_pipeline(double penalty_factor);

}  // namespace vexa
