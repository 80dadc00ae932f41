// PySolution: statistics, the best results, merged and filtered copies, and
// the column changes.

#include <string>
#include <vector>

#include "engine/error/error.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/arrays.hpp"
#include "python/args/sequence.hpp"
#include "python/errors/exceptions.hpp"
#include "python/sol/sol_args.hpp"
#include "python/sol/solution.hpp"
#include "python/sol/views.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using Self = const PySolution&;

// The selector of the Python enumeration as the engine's.
vexa::ValueSource core(ValueSource source) {
    return source == ValueSource::Raw ? vexa::ValueSource::Raw : vexa::ValueSource::Obj;
}

std::optional<nb::list> best(Self self) {
    auto solution = self.solution->read();
    std::optional<std::vector<ResultView>> views = solution->best();
    if (!views) return std::nullopt;
    nb::list out;
    for (const ResultView& view : *views) out.append(make_result_view(self.solution, view.row()));
    return out;
}

nb::object aggregate(Self self) {
    Solution copy = *self.solution->read();
    copy.aggregate();
    return make_solution(std::move(copy));
}

nb::object filter(Self self, nb::handle f) {
    if (!PyCallable_Check(f.ptr())) raise(PyExc_TypeError, "The parameter 'f' must be a callable");
    auto solution = self.solution->read();
    // The views handed to `f` stand over one private copy, taken once: they
    // are read-only, so a copy per call would show `f` nothing more.
    const SharedSolution copy = SharedSolution::make(Solution(*solution));
    Flags mask;
    mask.reserve(solution->num_rows());
    for (std::size_t row = 0; row < solution->num_rows(); ++row) {
        nb::object view = make_result_view(copy, row);
        try {
            nb::object answer = nb::borrow(f)(view);
            mask.push_back(extract_bool(answer));
        } catch (nb::python_error& error) {
            resume_if_panic(error);
            // Whatever else `f` raised, or the refused answer, becomes the cause.
            std::string text = type_qualname(error.value()) + ": " + exception_message(error.value());
            error.restore();
            throw error_with_current_cause(VexaModelError(ErrorKind::Computation, std::move(text)));
        }
    }
    return make_solution(solution->filter_by_mask(mask));
}

nb::object filter_feasible(Self self) {
    auto solution = self.solution->read();
    if (!solution->feasible)
        throw VexaModelError(ErrorKind::Computation, "no feasible information on solution, evaluate first.");
    return make_solution(solution->filter_by_mask(*solution->feasible));
}

// ---- column changes ----

// The column's name and kind: a text key takes the given kind (binary when
// none), a variable its own.
std::pair<std::string, Vtype> resolve(const VarKey& key, const std::optional<Vtype>& vtype) {
    if (const auto* var = std::get_if<VarRef>(&key)) return {var->name(), var->vtype()};
    return {std::get<std::string>(key), vtype.value_or(Vtype::Binary)};
}

void add_var(PySolution& self, const VarKey& key, const RealList& data, const std::optional<Vtype>& vtype) {
    auto [name, kind] = resolve(key, vtype);
    if (!self.solution->write()->change_col(kind, std::move(name), data.values()))
        raise(PyExc_ValueError, "data length does not match number of samples.");
}

void add_vars(PySolution& self, const std::vector<VarKey>& keys, const std::vector<RealList>& data,
              const std::optional<std::vector<std::optional<Vtype>>>& vtypes) {
    std::size_t n = std::min(keys.size(), data.size());
    if (vtypes) n = std::min(n, vtypes->size());
    // A list of another length than the rows refuses the whole call before
    // any column changes. Testing them all first is exact: the receiver is
    // borrowed exclusively, and a column the call writes keeps the rows.
    const std::size_t rows = self.solution->read()->row_count();
    for (std::size_t i = 0; i < n; ++i) check_sample_length(data[i].values().size(), rows, "data");
    for (std::size_t i = 0; i < n; ++i) add_var(self, keys[i], data[i], vtypes ? (*vtypes)[i] : std::nullopt);
}

void remove_var(PySolution& self, const VarKey& key) {
    std::string name = key_name(key);
    self.solution->write()->remove_col(name);
}

// One pass over the columns for all the names. A key whose variable is gone
// ends the call with its error after the columns of the keys before it are
// removed, as removing one key after the other would leave them.
void remove_vars(PySolution& self, const std::vector<VarKey>& keys) {
    std::vector<std::string> names;
    names.reserve(keys.size());
    auto remove_named = [&] {
        if (!names.empty()) self.solution->write()->remove_cols(names);
    };
    try {
        for (const VarKey& key : keys) names.push_back(key_name(key));
    } catch (...) {
        remove_named();
        throw;
    }
    remove_named();
}

}  // namespace

void bind_solution_selection(nb::class_<PySolution>& cls) {
    auto source = [](const char* name) { return param(name, &extract_value_source); };
    cls.def(method("best", best))
        .def(method(
            "cvar", [](Self self, double alpha, ValueSource s) { return self.solution->read()->cvar(alpha, core(s)); },
            number("alpha"), source("value_toggle")))
        .def(method(
            "temperature_weighted",
            [](Self self, double beta, ValueSource s) {
                return self.solution->read()->temperature_weighted(beta, core(s));
            },
            number("beta"), source("value_toggle")))
        .def(method(
            "expectation_value",
            [](Self self, ValueSource s) { return self.solution->read()->expectation_value(core(s)); },
            source("value_toggle")))
        .def(method("feasibility_ratio", [](Self self) { return self.solution->read()->feasibility_ratio(); }))
        .def(method("highest_constraint_violation",
                    [](Self self) { return self.solution->read()->highest_constraint_violations(); }))
        .def(method("aggregate", aggregate))
        .def(method("filter", filter, object("f")))
        .def(method("filter_feasible", filter_feasible))
        .def(changing_method("add_var", add_var, param("var", &extract_var_key),
                             param("data", read_as<RealList>("data")), nullable_param("vtype", &extract_vtype)))
        .def(changing_method("add_vars", add_vars, param("vars", list_with(&extract_var_key)),
                             param("data", list_with(read_as<RealList>("data"))),
                             nullable_param("vtypes", list_with(nullable(&extract_vtype)))))
        .def(changing_method("remove_var", remove_var, param("var", &extract_var_key)))
        .def(changing_method("remove_vars", remove_vars, param("vars", list_with(&extract_var_key))));
}

}  // namespace vexa::py
