#pragma once
// Models and solutions for the tests of the pass machinery.

#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/solution.hpp"
#include "engine/transform/pipeline.hpp"

namespace vexa::testing {

inline Model named_model(const std::string& name) { return Model(name); }
inline std::string model_name(const Model& model) { return model.name(); }
inline void set_model_name(Model& model, std::string name) { model.set_name(std::move(name)); }

// A solution with one sample per count.
inline Solution solution_with(std::vector<std::uint64_t> counts, std::optional<std::vector<double>> obj_values,
                              std::optional<std::vector<double>> raw_energies) {
    Solution solution;
    solution.counts = std::move(counts);
    solution.obj_values = std::move(obj_values);
    solution.raw_energies = std::move(raw_energies);
    return solution;
}

}  // namespace vexa::testing
