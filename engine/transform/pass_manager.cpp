#include "engine/transform/pass_manager.hpp"

#include "engine/core/evaluation.hpp"
#include "engine/transform/execution.hpp"

namespace vexa {

IR PassManager::run(Model model) const {
    // The copy comes first, before the dependency check.
    Model source = model.deep_clone();
    check_pass_dependencies(passes_);
    IR ir = execute_passes(passes_, std::move(model), AnalysisCache(), passes_);
    ir.source_model = std::move(source);
    return ir;
}

Solution PassManager::backwards(Solution solution, const IR& ir) const {
    solution = run_backwards(passes_, std::move(solution), ir);
    // The transformed problem's objective values are kept as raw energies,
    // so they survive an evaluation that recomputes the objective values.
    if (solution.obj_values && solution.n_samples() > 0 && !solution.raw_energies)
        solution.raw_energies = solution.obj_values;
    if (!ir.source_model) return solution;
    return evaluate_solution(*ir.source_model, solution);
}

std::string PassManager::display() const {
    std::string out = "PassManager\n";
    out += passes_text(passes_);
    return out;
}

std::string PassManager::debug() const {
    std::string out = "PassManager { passes: [";
    for (std::size_t i = 0; i < passes_.size(); ++i) {
        if (i > 0) out += ", ";
        passes_[i].debug(out);
    }
    out += "] }";
    return out;
}

}  // namespace vexa
