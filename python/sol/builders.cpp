// The static builders of PySolution: from dicts, arrays, bit-string counts,
// other solutions and random draws.
//
// They share one frame: `env` and `model` exclude each other, as do `sense`
// and `model`; the environment is the model's, else `env`, else the active
// one; the solution starts empty with the sense (given, else the model's,
// else Min) and the timing; identical samples are merged at the end, and a
// model evaluates the result (not in `from_arrays`).

#include <string>
#include <unordered_set>
#include <vector>

#include "engine/core/evaluation.hpp"
#include "engine/error/error.hpp"
#include "python/args/arrays.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/environment/environment.hpp"
#include "python/model/model.hpp"
#include "python/sol/sol_args.hpp"
#include "python/sol/solution.hpp"
#include "python/timer/timer.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

using Sample = std::vector<std::pair<VarKey, double>>;

// Holds what every builder resolves first: the environment the samples are named against, the
// model if one was given (kept so `close_frame` can evaluate against it) and the solution being
// filled. `open_frame` makes one and `close_frame` turns it into the Python object.
struct Frame {
    ArcEnv env;
    std::optional<PyModel> model;
    Solution solution;
};

// Both exclusion checks run before any environment is read, so a bad argument mix fails without
// touching any state. With a model, its environment and sense are read under its read lock.
// Otherwise `env` is moved out when given, else the active environment is taken. `found` therefore
// holds a value on both paths before it is dereferenced below.
Frame open_frame(std::optional<ArcEnv>& env, std::optional<PyModel>& model, const std::optional<Timing>& timing,
                 const std::optional<Sense>& sense) {
    if (env && model) raise(PyExc_ValueError, "either `env` or `model` has to be `None`");
    if (sense && model) raise(PyExc_ValueError, "either `sense` or `model` has to be `None`");
    std::optional<ArcEnv> found;
    // The `Min` default only survives in the branch without a model, since a model's own sense
    // overwrites it and `sense` together with `model` has already raised.
    Sense chosen = sense.value_or(Sense::Min);
    if (model) {
        auto m = model->model->read();
        found = m->environment();
        chosen = m->sense();
    } else {
        found = env ? std::move(*env) : active_environment();
    }
    // The caller's `model` is moved into the frame here, so the builders must not read their
    // `model` argument after opening the frame.
    Frame frame{std::move(*found), std::move(model), Solution::with_sense(chosen)};
    frame.solution.timing = timing;
    return frame;
}

// Merges identical samples and, when asked and a model is given, evaluates.
nb::object close_frame(Frame& frame, bool evaluate) {
    // Merging comes before evaluation, so the model is evaluated on the merged rows.
    frame.solution.aggregate();
    if (evaluate && frame.model) return make_solution(evaluate_solution(*frame.model->model->read(), frame.solution));
    return make_solution(std::move(frame.solution));
}

// Always throws, with the name or message as the error's text. It covers both names that have no
// column and inverted binaries, under the same error kind.
[[noreturn]] void refuse_unexpected(const std::string& name) {
    throw VexaModelError(ErrorKind::SampleUnexpectedVariable, name);
}

// One empty column, in environment order, for every variable the names
// hold; an inverted binary variable among them cannot be set directly.
void columns_by_name(Frame& frame, const std::unordered_set<std::string>& names) {
    // The loop walks the environment rather than `names`, which gives environment order. A name
    // that is not in the environment gets no column here and is refused later by `push_sample`.
    auto env = frame.env.read();
    for (const Environment::Entry& entry : env->entries()) {
        const std::string name(entry.variable.name.view());
        if (!names.contains(name)) continue;
        const std::optional<ColumnKind> kind = column_kind_of(entry.variable.vtype);
        if (!kind)
            refuse_unexpected(
                "cannot set values for inverted binary variables directly. Value is determined based "
                "on it's counterpart '" +
                name + "'");
        frame.solution.add_empty(*kind, name);
    }
}

// Duplicate keys collapse in the set, so they still make only one column; `push_sample` is what
// catches the repeat.
std::unordered_set<std::string> key_names(const Sample& sample) {
    std::unordered_set<std::string> names;
    names.reserve(sample.size());
    for (const auto& [key, value] : sample) names.insert(key_name(key));
    return names;
}

// Appends one sample's values to their columns; `row` is the sample's
// position, which tells a variable given twice in one sample.
void push_sample(Solution& solution, const Sample& sample, std::size_t row, const std::optional<double>& tol) {
    // For example, a sample holding `x` twice at row 0: the first push makes `x`'s column size 1,
    // and the second sees 1 > 0 and raises.
    for (const auto& [key, value] : sample) {
        const std::string name = key_name(key);
        Column* column = solution.samples.find(name);
        if (column == nullptr) refuse_unexpected(name);
        if (column->size() > row) raise(PyExc_ValueError, "variable '" + name + "' is given twice in one sample.");
        column->push_f64(value, tol);
    }
}

// Builds one row whose count is `counts` (default 1) and whose energy is present only when
// `energy` is. It is evaluated when a model was given.
nb::object from_dict(Sample& data, std::optional<ArcEnv>& env, std::optional<PyModel>& model,
                     std::optional<Timing>& timing, std::optional<std::uint64_t>& counts, std::optional<Sense>& sense,
                     std::optional<double>& energy, std::optional<double>& tol) {
    Frame frame = open_frame(env, model, timing, sense);
    frame.solution.counts = {counts.value_or(1)};
    if (energy) frame.solution.raw_energies = std::vector<double>{*energy};
    columns_by_name(frame, key_names(data));
    push_sample(frame.solution, data, 0, tol);
    return close_frame(frame, true);
}

// One count and, when given, one energy per row: one for every row when no
// counts are given. The rows may be an array's declared shape, which can
// state more rows than any list holds (an int8 array of shape (2^62, 0)).
void set_counts_and_energies(Solution& solution, std::size_t rows, std::optional<PositionList>& counts,
                             std::optional<RealList>& energies) {
    // Both lengths are checked before anything is moved into the solution, so a mismatch leaves it
    // untouched.
    if (counts) check_sample_length(counts->values().size(), rows, "counts");
    if (energies) check_sample_length(energies->values().size(), rows, "energies");
    if (counts) {
        solution.counts = std::move(*counts).to_vector();
    } else {
        // Without counts every row counts once; for example 3 rows give counts {1, 1, 1}.
        reserve_stated(solution.counts, rows);
        solution.counts.assign(rows, 1);
    }
    if (energies) solution.raw_energies = std::move(*energies).to_vector();
}

// Columns come from the first sample's keys, and every later sample must have the same number of
// keys. A name outside that first set is refused as unexpected.
nb::object from_dicts(std::vector<Sample>& data, std::optional<ArcEnv>& env, std::optional<PyModel>& model,
                      std::optional<Timing>& timing, std::optional<PositionList>& counts, std::optional<Sense>& sense,
                      std::optional<RealList>& energies, std::optional<double>& tol) {
    Frame frame = open_frame(env, model, timing, sense);
    // An empty list returns at once, so any `counts` or `energies` passed with it are neither
    // checked nor kept, and nothing is evaluated.
    if (data.empty()) return make_solution(std::move(frame.solution));
    const std::size_t n = data.size();
    set_counts_and_energies(frame.solution, n, counts, energies);
    columns_by_name(frame, key_names(data.front()));
    for (auto& column : frame.solution.samples) column.value.reserve(n);
    const std::size_t width = data.front().size();
    for (std::size_t row = 0; row < n; ++row) {
        // For example, a first sample {x, y} followed by {x} raises "expected 2, is 1".
        if (data[row].size() != width)
            throw VexaModelError(ErrorKind::SampleIncorrectLength,
                                 "expected " + std::to_string(width) + ", is " + std::to_string(data[row].size()));
        push_sample(frame.solution, data[row], row, tol);
    }
    return close_frame(frame, true);
}

// Column j of `data` goes to the j-th name, which is taken from `variables` or, without them, from
// every environment variable in environment order. Columns are created for every environment
// variable that has a column kind, so inverted binaries are silently skipped here. The result is
// never evaluated, even with a model.
nb::object from_arrays(const RealMatrix& data, std::optional<std::vector<VarKey>>& variables,
                       std::optional<ArcEnv>& env, std::optional<PyModel>& model, std::optional<Timing>& timing,
                       std::optional<PositionList>& counts, std::optional<Sense>& sense,
                       std::optional<RealList>& energies, std::optional<double>& tol) {
    Frame frame = open_frame(env, model, timing, sense);
    const std::size_t rows = data.rows();
    const std::size_t width = data.cols();
    set_counts_and_energies(frame.solution, rows, counts, energies);

    std::vector<std::string> names;
    if (variables) {
        names.reserve(variables->size());
        for (const VarKey& key : *variables) names.push_back(key_name(key));
    } else {
        auto e = frame.env.read();
        for (const Environment::Entry& entry : e->entries()) names.emplace_back(entry.variable.name.view());
    }
    {
        auto e = frame.env.read();
        for (const Environment::Entry& entry : e->entries())
            if (const std::optional<ColumnKind> kind = column_kind_of(entry.variable.vtype))
                frame.solution.add_empty(*kind, std::string(entry.variable.name.view()));
    }
    const StridedMatrix<double> values = data.elements();
    // The loop stops at the shorter of the two counts, so an unknown name or a repeated name is
    // reported before a count mismatch.
    for (std::size_t j = 0; j < std::min(width, names.size()); ++j) {
        Column* column = frame.solution.samples.find(names[j]);
        if (column == nullptr) refuse_unexpected(names[j]);
        // A column that already holds values means its name came earlier in the list; for example
        // `variables` [x, x] fails on the second x.
        if (!column->empty()) raise(PyExc_ValueError, "variable '" + names[j] + "' is named twice.");
        column->reserve(rows);
        for (std::size_t i = 0; i < rows; ++i) column->push_f64(values(i, j), tol);
    }
    // For example, data with 3 columns for 2 variables raises "data has 3 columns for 2
    // variables.".
    if (names.size() != width)
        raise(PyExc_ValueError,
              "data has " + std::to_string(width) + " columns for " + std::to_string(names.size()) + " variables.");
    // Every column must hold one value per row.
    for (const auto& column : frame.solution.samples)
        if (column.value.size() != rows)
            raise(PyExc_ValueError, "data gives no values for variable '" + column.name + "'.");
    return close_frame(frame, false);
}

// Each entry is a bit string with its count. Position k of a string, read from the left for "LTR"
// and from the right for "RTL", gives the value of the k-th name of `var_order`, or of the
// environment order when none is given. Only binary and spin variables are accepted.
nb::object from_counts(std::vector<std::pair<std::string, std::uint64_t>>& data, std::optional<ArcEnv>& env,
                       std::optional<PyModel>& model, std::optional<Timing>& timing, std::optional<Sense>& sense,
                       const std::string& bit_order, std::optional<RealList>& energies,
                       std::optional<std::vector<std::string>>& var_order) {
    Frame frame = open_frame(env, model, timing, sense);
    // There must be exactly one energy per bit string.
    if (energies) check_sample_length(energies->values().size(), data.size(), "energies");
    if (energies) frame.solution.raw_energies = std::move(*energies).to_vector();
    std::vector<std::string> order;
    if (var_order) {
        order = std::move(*var_order);
    } else {
        auto e = frame.env.read();
        for (const Environment::Entry& entry : e->entries()) order.emplace_back(entry.variable.name.view());
    }
    std::vector<Vtype> kinds;
    kinds.reserve(order.size());
    std::unordered_set<std::string> seen;
    for (const std::string& name : order) {
        // A repeated name would map two string positions to one column, so it is refused up front.
        if (!seen.insert(name).second) raise(PyExc_ValueError, "variable '" + name + "' is named twice.");
        kinds.push_back(frame.env.vtype_of(name));
    }
    // Columns are created in the order that `env.sort` gives. Values still reach the right
    // variable because the pointers below are looked up by name in `order`.
    for (const std::string& name : frame.env.sort(order)) {
        const Vtype vtype = frame.env.vtype_of(name);
        if (vtype != Vtype::Binary && vtype != Vtype::Spin)
            throw VexaModelError(ErrorKind::Translation,
                                 "solution contains reference to non-binary or non-spin variables.");
        frame.solution.add_empty(vtype == Vtype::Binary ? ColumnKind::Binary : ColumnKind::Spin, name);
    }
    // `bit_order` is only checked after the columns are built, so a variable-type error takes
    // precedence over a bad `bit_order`.
    if (bit_order != "LTR" && bit_order != "RTL")
        throw VexaModelError(ErrorKind::Translation, "`bit_order` must be 'RTL' or 'LTR'.");
    const bool left_to_right = bit_order == "LTR";

    std::vector<Column*> columns;
    columns.reserve(order.size());
    for (const std::string& name : order) columns.push_back(frame.solution.samples.find(name));
    frame.solution.counts.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto& [bits, count] = data[i];
        if (bits.size() != order.size())
            throw VexaModelError(ErrorKind::SampleIncorrectLength,
                                 "sample at index '" + std::to_string(i) + "' has an unexpected length");
        for (std::size_t k = 0; k < bits.size(); ++k) {
            // For example, with order [a, b] and bits "10", LTR gives a '1' and b '0', while RTL
            // gives a '0' and b '1'.
            const char c = left_to_right ? bits[k] : bits[bits.size() - 1 - k];
            if (c != '0' && c != '1') throw VexaModelError(ErrorKind::Translation, "unexpected char in bitstring.");
            const bool one = c == '1';
            // A '1' becomes 1 for a binary and -1 for a spin, and a '0' becomes 0 for a binary and
            // +1 for a spin.
            if (kinds[k] == Vtype::Binary)
                columns[k]->push(Assignment::binary(one ? 1 : 0));
            else
                columns[k]->push(Assignment::spin(one ? -1 : 1));
        }
        // Each count is stored as given, with no default, so the counts line up one for one with
        // the rows just pushed.
        frame.solution.counts.push_back(count);
    }
    return close_frame(frame, true);
}

// Each solution is copied under its own read lock before merging, so no lock is held while the
// merge runs. With a model, the merge overload that takes the model is used.
nb::object from_many(const std::vector<SharedSolution>& solutions, std::optional<PyModel>& model) {
    std::vector<Solution> copies;
    copies.reserve(solutions.size());
    for (const SharedSolution& shared : solutions) copies.push_back(*shared->read());
    if (model) return make_solution(Solution::merge_many(copies, *model->model->read()));
    return make_solution(Solution::merge_many(copies));
}

// No frame is opened here, so the same two exclusion checks are repeated. With a model, the model
// alone decides the draw; otherwise `env` or the active environment is used, with `sense` passed
// through as given.
nb::object from_random(std::uint64_t n_samples, std::optional<std::uint64_t>& seed, std::optional<ArcEnv>& env,
                       std::optional<PyModel>& model, std::optional<Sense>& sense) {
    if (env && model) raise(PyExc_ValueError, "either `env` or `model` has to be `None`");
    if (sense && model) raise(PyExc_ValueError, "either `sense` or `model` has to be `None`");
    if (model) return make_solution(Solution::from_random(n_samples, seed, *model->model->read()));
    const ArcEnv source = env ? std::move(*env) : active_environment();
    return make_solution(Solution::from_random(n_samples, seed, source, sense));
}

// One sample is a dict from variable keys to floats.
Sample extract_sample(nb::handle object) { return extract_dict(object, &extract_var_key, &extract_float); }

// These are the shared descriptors for the optional arguments that several builders take, so each
// name and extractor is written once.
auto env_param() { return nullable_param("env", &extract_arg<PyEnvironment>); }
auto model_param() { return nullable_param("model", &extract_arg<PyModel>); }
auto timing_param() { return nullable_param("timing", &extract_timing); }
auto sense_param() { return nullable_param("sense", &extract_sense); }
auto tol_param() { return nullable_param("tol", &extract_float); }
auto counts_param() { return nullable_param("counts", read_as<PositionList>("counts")); }
auto energies_param() { return nullable_param("energies", read_as<RealList>("energies")); }

}  // namespace

// `from_dict` takes a single u64 count, while `from_dicts`, `from_arrays` and the others take a
// list. `bit_order` is a required text argument.
void bind_solution_builders(nb::class_<PySolution>& cls) {
    cls.def(static_method("from_dict", from_dict, param("data", &extract_sample), env_param(), model_param(),
                          timing_param(), nullable_param("counts", &extract_u64), sense_param(),
                          nullable_param("energy", &extract_float), tol_param()))
        .def(static_method("from_dicts", from_dicts, param("data", list_with(&extract_sample)), env_param(),
                           model_param(), timing_param(), counts_param(), sense_param(), energies_param(), tol_param()))
        .def(static_method("from_arrays", from_arrays, param("data", read_as<RealMatrix>("data")),
                           nullable_param("variables", list_with(&extract_var_key)), env_param(), model_param(),
                           timing_param(), counts_param(), sense_param(), energies_param(), tol_param()))
        .def(static_method(
            "from_counts", from_counts,
            param("data", [](nb::handle object) { return extract_dict(object, &extract_text, &extract_u64); }),
            env_param(), model_param(), timing_param(), sense_param(), text("bit_order"), energies_param(),
            nullable_param("var_order", list_with(&extract_text))))
        .def(static_method("from_many", from_many, list_of<PySolution>("solutions"), model_param()))
        .def(static_method("from_random", from_random, param("n_samples", &extract_u64),
                           nullable_param("seed", &extract_u64), env_param(), model_param(), sense_param()));
}

}  // namespace vexa::py
