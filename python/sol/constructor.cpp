// PySolution(samples, counts, raw_energies, obj_values, feasible, constraints,
// variables_bounds, timing, sense, env, vtypes, tol): a solution from one dict
// per sample and optional per-sample lists, checked, converted to the kinds of
// the variables and with identical samples merged.

#include <string>

#include "engine/error/error.hpp"
#include "python/args/arrays.hpp"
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

// One sample is a dict from variable keys to floats, as in the builders.
Sample extract_sample(nb::handle object) { return extract_dict(object, &extract_var_key, &extract_float); }

// One sample's constraint flags are a dict from constraint name to bool.
std::vector<std::pair<std::string, bool>> extract_flags_dict(nb::handle object) {
    return extract_dict(object, &extract_text, &extract_bool);
}

// For each name, this holds a list of bools.
std::vector<std::pair<std::string, std::vector<bool>>> extract_bounds_dict(nb::handle object) {
    return extract_dict(object, &extract_text, list_with(&extract_bool));
}

// The per-row numbers as the table holds them.
template <class T>
std::optional<std::vector<T>> values_of(std::optional<NumberList<T>>& list) {
    // A list that was not given stays absent, so the table can tell "not given" apart from an
    // empty list.
    if (!list) return std::nullopt;
    return std::move(*list).to_vector();
}

// The arguments fill the table positionally, with the environment slot left empty.
// `Solution::from_samples` does the checking and conversion, and this function maps its misfits
// onto Python errors.
PySolution create(std::vector<Sample>& samples, std::optional<PositionList>& counts,
                  std::optional<RealList>& raw_energies, std::optional<RealList>& obj_values,
                  std::optional<std::vector<bool>>& feasible,
                  std::optional<std::vector<std::vector<std::pair<std::string, bool>>>>& constraints,
                  std::optional<std::vector<std::pair<std::string, std::vector<bool>>>>& variables_bounds,
                  std::optional<Timing>& timing, std::optional<Sense>& sense, std::optional<ArcEnv>& env,
                  std::optional<std::vector<Vtype>>& vtypes, std::optional<double>& tol) {
    SampleTable table{
        std::move(samples),         values_of(counts),      values_of(raw_energies),     values_of(obj_values),
        std::move(feasible),        std::move(constraints), std::move(variables_bounds), timing,
        sense.value_or(Sense::Min), std::nullopt,           std::move(vtypes),           tol};
    // An empty table consults no environment.
    if (!table.samples.empty()) table.env = env ? std::move(env) : active_environment_if_any();
    std::variant<Solution, SampleMisfit> built = Solution::from_samples(std::move(table));
    if (auto* misfit = std::get_if<SampleMisfit>(&built)) {
        // `active_environment()` is called only so that it raises its own error for a missing
        // environment. If it returns instead, the ValueError below is raised.
        if (misfit->kind == SampleMisfit::Kind::NoEnvironment) active_environment();  // raises its error
        // Every misfit other than a missing environment becomes a ValueError carrying the misfit's
        // message.
        raise(PyExc_ValueError, misfit->message);
    }
    return PySolution::from(std::move(std::get<Solution>(built)));
}

}  // namespace

// Only `samples` is required; every other argument may be None, and the per-row lists are read as
// number lists.
void bind_solution_constructor(nb::class_<PySolution>& cls) {
    cls.def(constructor(
        create, param("samples", list_with(&extract_sample)), nullable_param("counts", read_as<PositionList>("counts")),
        nullable_param("raw_energies", read_as<RealList>("raw_energies")),
        nullable_param("obj_values", read_as<RealList>("obj_values")),
        nullable_param("feasible", list_with(&extract_bool)),
        nullable_param("constraints", list_with(&extract_flags_dict)),
        nullable_param("variables_bounds", &extract_bounds_dict), nullable_param("timing", &extract_timing),
        nullable_param("sense", &extract_sense), nullable_param("env", &extract_arg<PyEnvironment>),
        nullable_param("vtypes", list_with(&extract_vtype)), nullable_param("tol", &extract_float)));
}

}  // namespace vexa::py
