#pragma once
// Models and solutions for the tests of the pass machinery.

#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/solution.hpp"
#include "engine/transform/pipeline.hpp"

namespace vexa::testing {

// A model of one binary variable x with the objective 2x + 1.
inline Model named_model(const std::string& name) {
    Model model(name);
    VarRef x = model.add_var("x", Vtype::Binary);
    add_assign(model.objective_mut(), x * 2.0);
    add_assign(model.objective_mut(), 1.0);
    return model;
}
inline std::string model_name(const Model& model) { return model.name(); }
inline void set_model_name(Model& model, std::string name) { model.set_name(std::move(name)); }

// A solution for `named_model`: one row per count, x alternating 0 and 1.
inline Solution solution_with(std::vector<std::uint64_t> counts, std::optional<std::vector<double>> obj_values,
                              std::optional<std::vector<double>> raw_energies) {
    Solution solution;
    std::vector<double> x;
    for (std::size_t row = 0; row < counts.size(); ++row) x.push_back(double(row % 2));
    solution.add_binary("x", x);
    solution.counts = std::move(counts);
    solution.obj_values = std::move(obj_values);
    solution.raw_energies = std::move(raw_energies);
    return solution;
}

}  // namespace vexa::testing
