#pragma once
// Solution: the samples a solver or a user produced for the variables of a
// model, one row per distinct sample.
//
// A solution names its variables (it holds no environment); a model meets it
// by name. Beside the columns it keeps, per row: how often the sample was
// read (`counts`), the producer's energy, the objective value and the
// feasibility under a model, and whether each constraint and each variable's
// bounds hold. The number of rows is the length of the first column (0
// without columns); `n_samples` is the sum of the counts.
//
// Every per-row list (each column, the counts, the energies, the objective
// values, the feasibility and every flag list) holds one entry per row; the
// rows are the columns' length, or the number of counts when there is no
// column (removing every column keeps the counts and the other lists).
// `uneven_list` is that rule, stated once: `from_samples` and the stored-form
// readers check it before they hand a solution out, and the changes of a
// finished solution (`set_obj_values`, `set_raw_energies`, `change_col`)
// refuse what would break it. The other builders and the operations that
// build solutions from others (evaluation, merging, filtering, random draws)
// keep it by construction; `push`, which appends one sample's values, leaves
// it to its caller. Readers never read past a list: an index beyond one is a
// fault, not a misread.
//
// The operations live by topic: access and views (solution_access.cpp),
// building and modifying (solution_build.cpp), merging and filtering
// (solution_merge.cpp), random draws (solution_random.cpp), statistics
// (solution_stats.cpp); evaluation against a model is in evaluation.hpp.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/named_map.hpp"
#include "engine/core/solution_column.hpp"
#include "engine/core/timing.hpp"
#include "engine/core/value_source.hpp"
#include "engine/core/var_ref.hpp"
#include "engine/types/sense.hpp"

namespace vexa {

class Model;
class Solution;

// One row of a solution, borrowed: its values by variable name.
class SampleView {
public:
    SampleView(const Solution& solution, std::size_t row) noexcept : solution_(&solution), row_(row) {}

    const Solution& solution() const noexcept { return *solution_; }
    std::size_t row() const noexcept { return row_; }

    // The stored value of the column `name`, which must exist (fault).
    double operator[](std::string_view name) const;
    // As above; VariableNotExisting (the name) for an unknown name.
    double try_index(std::string_view name) const;
    // The value as an Assignment of its column's kind (fault when unknown).
    Assignment get(std::string_view name) const;

    // A column index, a variable (its name is read) or a name.
    using Key = std::variant<std::size_t, VarRef, std::string>;
    // Index: try_assignment_idx; name or variable: try_assignment. The
    // variable's own error (removed variable) comes back unchanged.
    Assignment try_get(const Key& key) const;

    // The row's values in column order.
    std::vector<Assignment> to_vec() const;
    // "[1, -1, 2.0]".
    void append_text(std::string& out) const;
    std::string text() const;

private:
    const Solution* solution_;
    std::size_t row_;
};

// One row of a solution, borrowed: its values and its flags.
class ResultView {
public:
    ResultView(const Solution& solution, std::size_t row) noexcept : solution_(&solution), row_(row) {}

    const Solution& solution() const noexcept { return *solution_; }
    std::size_t row() const noexcept { return row_; }

    double operator[](std::string_view name) const;
    // Each constraint's flag at this row; none when the solution holds no
    // constraint flags.
    std::optional<NamedMap<bool>> constraints() const;
    // Each variable's bound flag at this row; none when there are none.
    std::optional<NamedMap<bool>> variable_bounds() const;

private:
    const Solution* solution_;
    std::size_t row_;
};

// Rows 0 .. n-1 of a solution as views, made one at a time.
template <class View>
class RowViews {
public:
    class iterator {
    public:
        using value_type = View;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const Solution* solution, std::size_t row) : solution_(solution), row_(row) {}
        View operator*() const { return View(*solution_, row_); }
        iterator& operator++() {
            ++row_;
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++row_;
            return before;
        }
        bool operator==(const iterator& other) const { return row_ == other.row_; }

    private:
        const Solution* solution_ = nullptr;
        std::size_t row_ = 0;
    };

    RowViews(const Solution& solution, std::size_t rows) : solution_(&solution), rows_(rows) {}
    iterator begin() const { return iterator(solution_, 0); }
    iterator end() const { return iterator(solution_, rows_); }
    std::size_t size() const noexcept { return rows_; }

private:
    const Solution* solution_;
    std::size_t rows_;
};

// A sample to append: values by variable name, in order.
using SampleValues = NamedMap<Assignment>;

// A variable named by its text or by the variable itself.
using VarKey = std::variant<std::string, VarRef>;
// The key's text, or the variable's current name (VariableNotExisting when
// the variable was removed).
std::string key_name(const VarKey& key);

// A per-row list whose length is not the solution's row count: what it is
// ("counts", "raw_energies", "obj_values", "feasible", "column {name}",
// "constraint {name}", "variable bound {name}") and its length.
struct UnevenList {
    std::string list;
    std::size_t length;
    std::size_t rows;
};

// The input of `Solution::from_samples`: one entry list per sample (values
// by variable key, in the caller's order) and the optional lists that go
// with the samples.
struct SampleTable {
    std::vector<std::vector<std::pair<VarKey, double>>> samples;
    std::optional<std::vector<std::uint64_t>> counts;
    std::optional<std::vector<double>> raw_energies;
    std::optional<std::vector<double>> obj_values;
    std::optional<Flags> feasible;
    // Per sample: its constraints' flags by name.
    std::optional<std::vector<std::vector<std::pair<std::string, bool>>>> constraints;
    // Per variable name: one flag per sample.
    std::optional<std::vector<std::pair<std::string, Flags>>> variables_bounds;
    std::optional<Timing> timing;
    Sense sense = Sense::Min;
    // Where the variables and their kinds come from, when known.
    std::optional<ArcEnv> env;
    std::optional<std::vector<Vtype>> vtypes;
    std::optional<double> tol;
};

// Why a sample table makes no solution, when it is the shape of the input
// and not a value that is at fault (values raise their engine errors).
struct SampleMisfit {
    enum class Kind : std::uint8_t {
        Shape,          // `message` says what does not fit (a ValueError in Python)
        NoEnvironment,  // kinds are needed and neither `vtypes` nor an environment gives them
    };
    Kind kind;
    std::string message;
};

class Solution {
public:
    NamedMap<Column> samples;           // the columns, in the solution's variable order
    std::vector<std::uint64_t> counts;  // reads per row
    std::optional<std::vector<double>> raw_energies;
    std::optional<std::vector<double>> obj_values;
    std::optional<Flags> feasible;
    NamedMap<Flags> constraints;      // constraint name -> flag per row
    NamedMap<Flags> variable_bounds;  // variable name -> flag per row
    std::optional<Timing> timing;
    Sense sense = Sense::Min;

    // ---- building (solution_build.cpp) ----

    // No columns, no counts, nothing optional, the given sense.
    static Solution with_sense(Sense sense);
    // A solution from one entry list per sample (solution_samples.cpp): the
    // variables are the environment's, else the first sample's keys; every
    // sample gives each variable one value; the kinds come from `vtypes` by
    // position, else from the environment; the optional lists must have one
    // entry per sample; identical samples are merged. Values that do not
    // suit their kind throw their engine errors.
    static std::variant<Solution, SampleMisfit> from_samples(SampleTable table);
    // As with_sense(Min), then one empty column per variable of `env` in its
    // order, the kind following the type (InvertedBinary gets none).
    static Solution from_env(const ArcEnv& env);

    // A new column checked value by value (Column::push_f64); the first
    // refused value throws and leaves the solution unchanged. A present name
    // is replaced in place.
    void add_binary(std::string name, std::span<const double> values, std::optional<double> tolerance = std::nullopt);
    void add_spin(std::string name, std::span<const double> values, std::optional<double> tolerance = std::nullopt);
    void add_integer(std::string name, std::span<const double> values, std::optional<double> tolerance = std::nullopt);
    void add_real(std::string name, std::vector<double> values);
    // By variable type: Real ignores the tolerance, InvertedBinary adds nothing.
    void add_col(Vtype vtype, std::string name, std::span<const double> values,
                 std::optional<double> tolerance = std::nullopt);
    void add_empty(ColumnKind kind, std::string name);

    // Appends one sample, all or nothing: a value whose kind differs from its
    // column's throws Dtype (the value's kind word) before anything changes.
    // A new name gets a one-row column at the end of the column order. The
    // count is appended; the raw energy only when given and `raw_energies`
    // is present. Objective values, feasibility and flags are not touched.
    void push(const SampleValues& sample, std::uint64_t count, std::optional<double> raw_energy = std::nullopt);

    // The checked changes of a finished solution: each refuses a list whose
    // length is not row_count() by returning false, before anything changes.
    // `change_col` is `add_col` after that test (its errors unchanged).
    [[nodiscard]] bool set_obj_values(std::optional<std::vector<double>> values);
    [[nodiscard]] bool set_raw_energies(std::optional<std::vector<double>> values);
    [[nodiscard]] bool change_col(Vtype vtype, std::string name, std::span<const double> values,
                                  std::optional<double> tolerance = std::nullopt);

    // Removes a column and gives it back; none when absent.
    std::optional<Column> remove_col(std::string_view name);
    std::vector<std::optional<Column>> remove_cols(std::span<const std::string> names);

    // Merges rows whose values are the same in every column into the first
    // of them, summing their counts; the kept row keeps its own objective
    // value, energy, feasibility and flags. Values match when they print
    // alike: 0.0 and -0.0 differ, any two NaN match. A summed count beyond
    // 2^64 - 1 throws Computation before anything changes.
    void aggregate();

    // ---- access (solution_access.cpp) ----

    // The length of the first column, 0 without columns.
    std::size_t num_rows() const noexcept { return samples.empty() ? 0 : samples.at(0).value.size(); }
    // The number of entries every per-row list holds: num_rows(), or the
    // number of counts when there is no column.
    std::size_t row_count() const noexcept { return samples.empty() ? counts.size() : num_rows(); }
    // The first per-row list whose length is not row_count() (columns, then
    // counts, energies, objective values, feasibility, constraint and bound
    // flags); none when every list fits.
    std::optional<UnevenList> uneven_list() const;
    std::size_t num_columns() const noexcept { return samples.size(); }

    // Stored values; the column must exist and the row be below its length
    // (fault otherwise).
    double at(std::size_t row, std::size_t column) const;
    double at(std::size_t row, std::string_view name) const;
    // None without columns or for a row not below num_rows; else at().
    std::optional<double> value(std::size_t row, std::string_view name) const;
    Assignment assignment(std::size_t row, std::string_view name) const;
    // IndexOutOfBounds "{row}, is {rows}", then VariableNotExisting (name).
    Assignment try_assignment(std::size_t row, std::string_view name) const;
    // IndexOutOfBounds "{row}, number of samples is {rows}", then
    // "{index}, sample length is {columns}".
    Assignment try_assignment_idx(std::size_t row, std::size_t column) const;

    std::optional<SampleView> sample(std::size_t row) const;
    std::optional<ResultView> result(std::size_t row) const;
    RowViews<SampleView> sample_views() const { return RowViews<SampleView>(*this, num_rows()); }
    RowViews<ResultView> result_views() const { return RowViews<ResultView>(*this, num_rows()); }

    // A one-row solution of `row` (every list must reach it: fault).
    Solution extract(std::size_t row) const;
    // The feasible rows whose objective value ties the best one (within
    // 2^-52 absolutely or relatively); none without objective values or
    // feasibility, or when no row is feasible.
    std::optional<std::vector<ResultView>> best() const;
    std::vector<std::string> variable_names() const;
    // The sum of the counts, not the number of rows. Exact: counts of rows
    // that were never merged may add up past 2^64 - 1.
    unsigned __int128 n_samples() const noexcept;

    // ---- merging and filtering (solution_merge.cpp) ----

    // The rows of all inputs in input order, identical rows then merged.
    // Columns match by name; every input needs the same names and sense
    // (UnsupportedOperation), same-named columns the same kind (Dtype).
    // Optional lists and timing survive only when every input has them;
    // flag maps keep the names that every input has. No inputs: with_sense(Min).
    static Solution merge_many(std::span<const Solution> solutions);
    // As above, then evaluated against `model` (evaluation.cpp); with no
    // inputs the model is not used.
    static Solution merge_many(std::span<const Solution> solutions, const Model& model);
    // The rows whose mask entry is true; the mask must have one entry per
    // row (Computation otherwise).
    Solution filter_by_mask(const Flags& mask) const;

    // ---- random draws (solution_random.cpp) ----

    // n_samples uniform draws within the bounds of every variable of `env`
    // (InvertedBinary skipped), from ChaCha12 keyed by the seed, or by the
    // operating system when none is given; identical rows merged. Sense:
    // the given one, Min when absent.
    static Solution from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed, const ArcEnv& env,
                                std::optional<Sense> sense = std::nullopt);
    // Over the variables of the model's environment with the model's sense,
    // then evaluated against the model (evaluation.cpp).
    static Solution from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed, const Model& model);

    // ---- statistics (solution_stats.cpp) ----

    double expectation_value(std::optional<ValueSource> source = std::nullopt) const;
    double feasibility_ratio() const;
    double temperature_weighted(double beta, std::optional<ValueSource> source = std::nullopt) const;
    std::optional<std::string> highest_constraint_violations() const;
    double cvar(double alpha, std::optional<ValueSource> source = std::nullopt) const;

    // Field by field (see solution_access.cpp): flag maps one-sided, column
    // order not compared, absent feasibility equal to an empty one.
    bool operator==(const Solution& other) const;
    bool equal_contents(const Solution& other) const { return *this == other; }

private:
    const Column& column(std::string_view name) const;
    // The per-row rule for one list: `length` entries fit the rows.
    bool fits_rows(std::size_t length) const noexcept { return length == row_count(); }
};

}  // namespace vexa
