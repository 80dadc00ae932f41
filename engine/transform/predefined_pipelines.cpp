/*
 * Builds the two predefined pipelines from fixed pass lists. Each list opens with a model specs
 * check that accepts only binary, spin and integer variables; the unconstrained pipeline also caps
 * constraint degree at 1.
 */
#include "engine/transform/predefined_pipelines.hpp"

#include "engine/transform/binary_spin.hpp"
#include "engine/transform/change_sense.hpp"
#include "engine/transform/equality_penalty.hpp"
#include "engine/transform/ge_to_le.hpp"
#include "engine/transform/integer_to_binary.hpp"
#include "engine/transform/le_to_eq.hpp"
#include "engine/transform/max_bias.hpp"
#include "engine/transform/min_value.hpp"
#include "engine/transform/specs_analysis.hpp"

namespace vexa {
namespace {

// The variable types both pipelines accept; Real and InvertedBinary are not
// among them.
Specs accepted(std::optional<std::uint64_t> max_constraint_degree) {
    Specs specs;
    specs.vtypes = to_enumset(std::vector<Vtype>{Vtype::Binary, Vtype::Spin, Vtype::Integer});
    specs.max_constraint_degree = max_constraint_degree;
    return specs;
}

}  // namespace

Pipeline to_binary_minimization_pipeline() {
    std::vector<Pass> passes;
    // Order matters for the dependency accounting: each pass's requirements count as required of
    // the pipeline unless a pass earlier in this list satisfies them.
    passes.emplace_back(CheckModelSpecsAnalysis(accepted(std::nullopt)));
    passes.emplace_back(ChangeSensePass(Sense::Min));
    passes.emplace_back(BinarySpinPass(Vtype::Binary, "b"));
    passes.emplace_back(IntegerToBinaryPass());
    // The given name replaces the generated one, but a pipeline number is still drawn.
    return Pipeline(std::move(passes), "to-binary-minimization");
}

Pipeline to_unconstrained_binary_pipeline(double penalty_factor) {
    std::vector<Pass> passes;
    // The constraint degree bound here is 1, while the minimization pipeline sets none.
    passes.emplace_back(CheckModelSpecsAnalysis(accepted(1)));
    passes.emplace_back(BinarySpinPass(Vtype::Binary, "b"));
    passes.emplace_back(ChangeSensePass(Sense::Min));
    passes.emplace_back(SpecsAnalysis());
    passes.emplace_back(GeToLeConstraintsPass());
    passes.emplace_back(MinValueForConstraintAnalysis());
    passes.emplace_back(LeToEqConstraintsPass());
    passes.emplace_back(IntegerToBinaryPass());
    passes.emplace_back(MaxBiasAnalysis());
    passes.emplace_back(EqualityConstraintsToQuadraticPenalty(penalty_factor));
    return Pipeline(std::move(passes), "constrained-to-unconstrained");
}

}  // namespace vexa
