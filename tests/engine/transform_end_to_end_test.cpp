/*
 * Checks that a maximisation, once negated into a minimisation and then renamed, can be solved and
 * mapped back to the optimum of the untouched input. ToMinimisation negates the objective and
 * flips the sense. Its backwards passes solutions through unchanged. Rename moves every variable
 * onto an "r_" copy and returns the old-to-new name map as its analysis. Its backwards reads that
 * map back from the cache and restores the original column names. brute_force supplies the
 * expected optimum for both the input and the transformed model.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "engine/core/evaluate.hpp"
#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/transform/pipeline.hpp"

namespace vexa {
namespace {

// Turns a maximisation into a minimisation of the negated objective.
struct ToMinimisation final : TransformationPass {
    void debug(std::string& out) const override { out += "ToMinimisation"; }
    std::string name() const override { return "to-min"; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<ToMinimisation>(); }
    TransformationOutcome run(Model model, const AnalysisCache&) const override {
        // A model that already minimises passes through with DidNothing and no analysis record.
        if (model.sense() == Sense::Min) return {std::move(model), std::nullopt, ActionType::DidNothing};
        // Negating turns the maximum of f into the minimum of -f, e.g. a best value of 6 becomes
        // -6.
        mul_assign(model.objective_mut(), -1.0);
        model.set_sense(Sense::Min);
        return {std::move(model), std::nullopt, ActionType::DidTransform};
    }
    // Negation changes no variable, so the solution's columns need no mapping back.
    Solution backwards(Solution solution, const AnalysisCache&) const override { return solution; }
};

// Replaces every variable x by a new variable "r_x"; backwards renames the
// columns again.
struct Rename final : TransformationPass {
    void debug(std::string& out) const override { out += "Rename"; }
    std::string name() const override { return "rename"; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<Rename>(); }
    TransformationOutcome run(Model model, const AnalysisCache&) const override {
        // The map is returned as this pass's analysis, which backwards later looks up in the cache
        // under "rename", the value of name().
        BinarySpinInfo record{{}, Vtype::Binary, Vtype::Binary};
        for (const VarRef& old : model.vars()) {
            const std::string old_name = old.name();
            VarRef renamed = model.add_var("r_" + old_name, old.vtype());
            // Substituting the new variable with coefficient 1.0 makes the objective refer to
            // "r_x" wherever it referred to x.
            model.substitute(old, renamed * 1.0);
            record.map.insert_or_assign(old_name, "r_" + old_name);
        }
        return {std::move(model), record, ActionType::DidTransform};
    }
    Solution backwards(Solution solution, const AnalysisCache& cache) const override {
        // Without a record under "rename", there is no name map to apply and the solution is
        // returned as it came.
        const auto* record = std::get_if<BinarySpinInfo>(cache.get("rename"));
        if (!record) return solution;
        for (const auto& [old_name, new_name] : record->map)
            if (auto column = solution.remove_col(new_name)) solution.add_binary(old_name, column->values());
        return solution;
    }
};

using Assignment3 = std::map<std::string, double>;

// The best assignment of the model's binary variables, by enumeration.
Assignment3 brute_force(const Model& model) {
    std::vector<std::string> names;
    for (const VarRef& var : model.vars()) names.push_back(var.name());
    // Multiplying by sign lets one "smaller is better" loop serve both senses; best starts at
    // infinity so the first assignment is always taken.
    const double sign = model.sense() == Sense::Min ? 1.0 : -1.0;
    double best = std::numeric_limits<double>::infinity();
    Assignment3 best_values;
    // Bit i of bits is the value of names[i]; with three names, bits = 5 (binary 101) sets the
    // first and third variables to 1.
    for (unsigned bits = 0; bits < (1u << names.size()); ++bits) {
        Assignment3 values;
        for (std::size_t i = 0; i < names.size(); ++i) values[names[i]] = (bits >> i) & 1u ? 1.0 : 0.0;
        double value = sign * evaluate_by_name(model.objective(),
                                               [&](std::string_view name) { return values.at(std::string(name)); });
        // The strict comparison keeps the earliest of tied assignments.
        if (value < best) {
            best = value;
            best_values = values;
        }
    }
    return best_values;
}

TEST(TransformEndToEnd, RenameAndRescaleThenMapTheOptimumBack) {
    // Maximising 3a - 2b + 4ab - c + 2bc has the single optimum a = b = c = 1, worth 3 - 2 + 4 - 1
    // + 2 = 6. Because the optimum is unique, the mapped-back assignment must match it exactly.
    Model input("m", Sense::Max);
    VarRef a = input.add_var("a", Vtype::Binary);
    VarRef b = input.add_var("b", Vtype::Binary);
    VarRef c = input.add_var("c", Vtype::Binary);
    Expression& objective = input.objective_mut();
    add_assign(objective, a * 3.0);
    add_assign(objective, b * -2.0);
    add_assign(objective, a * b * 4.0);
    add_assign(objective, c * -1.0);
    add_assign(objective, b * c * 2.0);

    // The pipeline runs ToMinimisation before Rename, so the renamed model is already a
    // minimisation.
    PassManager manager({Pass(Pipeline({Pass(ToMinimisation()), Pass(Rename())}, "normalise"))});
    // Handing over a deep clone keeps the "r_" variables out of the input's environment, which the
    // next checks rely on.
    IR ir = manager.run(input.deep_clone());
    EXPECT_EQ(ir.model.sense(), Sense::Min);
    EXPECT_THROW(input.var("r_a"), VexaModelError);  // the input's environment is untouched
    EXPECT_EQ(ir.source_model->sense(), Sense::Max);

    Assignment3 transformed_best = brute_force(ir.model);
    // Three entries means only the "r_" variables remain listed, not the replaced originals.
    ASSERT_EQ(transformed_best.size(), 3u);
    Solution solution;
    for (const auto& [name, value] : transformed_best) solution.add_binary(name, std::vector<double>{value});
    // One sample row, occurring once.
    solution.counts = {1};
    Solution mapped = manager.backwards(std::move(solution), ir);

    Assignment3 mapped_values;
    for (const std::string& name : mapped.variable_names()) mapped_values[name] = *mapped.value(0, name);
    // The transformed optimum is all ones at -6, and it must map back to the input's own all-ones
    // optimum.
    EXPECT_EQ(mapped_values, brute_force(input));
}

}  // namespace
}  // namespace vexa
