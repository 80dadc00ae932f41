// PySolution(samples, counts, raw_energies, obj_values, feasible, constraints,
// variables_bounds, timing, sense, env, vtypes, tol): a solution from one dict
// per sample and optional per-sample lists, checked, converted to the kinds of
// the variables and with identical samples merged.

#include <string>

#include "engine/error/error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/environment/environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/sol/sol_args.hpp"
#include "python/sol/solution.hpp"
#include "python/timer/timer.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using Sample = std::vector<std::pair<VarKey, double>>;

Sample extract_sample(nb::handle object) { return extract_dict(object, &extract_var_key, &extract_float); }

std::vector<std::pair<std::string, bool>> extract_flags_dict(nb::handle object) {
    return extract_dict(object, &extract_text, &extract_bool);
}

std::vector<std::pair<std::string, std::vector<bool>>> extract_bounds_dict(nb::handle object) {
    return extract_dict(object, &extract_text, [](nb::handle list) { return extract_list(list, &extract_bool); });
}

[[noreturn]] void value_error(const std::string& message) { raise(PyExc_ValueError, message); }


Flags to_flags(const std::vector<bool>& values) { return Flags(values.begin(), values.end()); }

PySolution create(std::vector<Sample>& samples, std::optional<std::vector<std::uint64_t>>& counts,
                  std::optional<std::vector<double>>& raw_energies, std::optional<std::vector<double>>& obj_values,
                  std::optional<std::vector<bool>>& feasible,
                  std::optional<std::vector<std::vector<std::pair<std::string, bool>>>>& constraints,
                  std::optional<std::vector<std::pair<std::string, std::vector<bool>>>>& variables_bounds,
                  std::optional<Timing>& timing, std::optional<Sense>& sense, std::optional<ArcEnv>& env,
                  std::optional<std::vector<Vtype>>& vtypes, std::optional<double>& tol) {
    Solution solution = Solution::with_sense(sense.value_or(Sense::Min));
    solution.timing = timing;
    if (samples.empty()) return PySolution::from(std::move(solution));

    const std::size_t n = samples.size();
    const std::size_t m = samples.front().size();
    if (vtypes && vtypes->size() != m)
        value_error("The number of variables does not match the number of variable types.");
    if (counts) check_sample_length(counts->size(), n, "counts");
    if (raw_energies) check_sample_length(raw_energies->size(), n, "energies");
    if (obj_values) check_sample_length(obj_values->size(), n, "obj_values");
    if (feasible) check_sample_length(feasible->size(), n, "feasible");
    solution.counts = counts ? std::move(*counts) : std::vector<std::uint64_t>(n, 1);
    solution.raw_energies = std::move(raw_energies);
    solution.obj_values = std::move(obj_values);

    // The variable list: the environment's variables, else the first sample's keys.
    std::optional<ArcEnv> found = env ? std::move(env) : active_environment_if_any();
    std::vector<VarKey> variables;
    if (found) {
        for (const VarRef& var : found->vars()) variables.emplace_back(var);
    } else {
        for (const auto& [key, value] : samples.front()) variables.push_back(key);
    }
    NamedMap<std::vector<double>> table;
    table.reserve(variables.size());
    for (const VarKey& key : variables) {
        std::string name = name_of(key);
        if (table.contains(name)) value_error("variable '" + name + "' is named twice.");
        table.insert(std::move(name), {});
    }
    for (auto& entry : table) entry.value.reserve(n);

    for (std::size_t row = 0; row < n; ++row) {
        const Sample& sample = samples[row];
        if (sample.size() != m) value_error("samples have different lengths.");
        for (const auto& [key, value] : sample) {
            std::string name = name_of(key);
            std::vector<double>* values = table.find(name);
            if (values == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, name);
            // A list that already holds this sample's value: the sample names
            // the variable twice (by text and by variable).
            if (values->size() > row) value_error("variable '" + name + "' is given twice in one sample.");
            values->push_back(value);
        }
    }

    // The kinds: `vtypes` by position, else the environment's.
    NamedMap<Vtype> kinds;
    if (vtypes) {
        if (vtypes->size() < table.size())
            value_error("The number of variables does not match the number of variable types.");
        for (std::size_t i = 0; i < table.size(); ++i) kinds.insert(table.at(i).name, (*vtypes)[i]);
    } else {
        if (!found) active_environment();  // raises "no active environment found."
        for (const auto& entry : table) kinds.insert(entry.name, found->vtype_of(entry.name));
    }
    for (auto& [name, values] : table) {
        const Vtype vtype = *kinds.find(name);
        if (vtype == Vtype::InvertedBinary) continue;
        if (values.size() != n) value_error("samples give no value for variable '" + name + "'.");
        solution.add_col(vtype, name, values, tol);
    }

    if (feasible) solution.feasible = to_flags(*feasible);
    if (constraints) {
        check_sample_length(constraints->size(), n, "constraints");
        for (const auto& sample_flags : *constraints)
            for (const auto& [name, flag] : sample_flags) solution.constraints.get_or_insert(name).push_back(flag);
        for (const auto& entry : solution.constraints) check_sample_length(entry.value.size(), n, "constraints");
    }
    if (variables_bounds) {
        NamedMap<Flags> bounds;
        for (std::size_t i = 0; i < variables_bounds->size(); ++i) {
            const auto& [name, flags] = (*variables_bounds)[i];
            if (flags.size() != n)
                value_error("variables_bounds at index '" + std::to_string(i) +
                            "' length does not match number of samples.");
            bounds.insert(name, to_flags(flags));
        }
        solution.variable_bounds = std::move(bounds);
    }
    solution.aggregate();
    return PySolution::from(std::move(solution));
}

}  // namespace

void bind_solution_constructor(nb::class_<PySolution>& cls) {
    cls.def(constructor(
        create, param("samples", list_with(&extract_sample)),
        nullable_param("counts", list_with(&extract_u64)), nullable_param("raw_energies", list_with(&extract_float)),
        nullable_param("obj_values", list_with(&extract_float)), nullable_param("feasible", list_with(&extract_bool)),
        nullable_param("constraints", list_with(&extract_flags_dict)),
        nullable_param("variables_bounds", &extract_bounds_dict), nullable_param("timing", &extract_timing),
        nullable_param("sense", &extract_sense), nullable_param("env", &extract_arg<PyEnvironment>),
        nullable_param("vtypes", list_with(&extract_vtype)), nullable_param("tol", &extract_float)));
}

}  // namespace vexa::py
