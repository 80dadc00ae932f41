/*
 * Evaluates expressions and constraints on rows of named samples. A whole solution is processed a
 * block of rows at a time: sources_of maps each environment variable to the solution column it
 * reads, as it is or as 1 minus it. load_block copies the block's rows of the used variables into
 * a SampleBlock, and an ExpressionProgram built over that block writes one value per row. The
 * environment's read side is held only while sources, bounds or a dense sample are built, and the
 * arithmetic runs after it is released. Single rows go through a dense sample filled by name and
 * evaluate_sample_quick.
 */
#include "engine/core/evaluation.hpp"

#include <algorithm>

#include "engine/core/block_evaluation.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

// A NaN on either side makes all three comparisons false, so it never holds; a value outside the
// three comparators reaches the fault after the switch.
bool holds(Comparator comparator, double value, double rhs) {
    switch (comparator) {
    case Comparator::Eq: return value == rhs;
    case Comparator::Le: return value <= rhs;
    case Comparator::Ge: return value >= rhs;
    }
    raise_fault("unknown comparator");
}

// Where each variable of the environment takes its value from: a column of
// the solution, as it is or as 1 minus it (an InvertedBinary variable).
struct Source {
    VarId id;
    const Column* column;
    bool inverted;
};

// The sources of every variable of `env` in its order; the first one without
// a column fails as filling a dense sample would.
std::vector<Source> sources_of(const Environment& env, const Solution& solution) {
    std::vector<Source> sources;
    sources.reserve(env.size());
    for (const Environment::Entry& entry : env.entries()) {
        const Variable& var = entry.variable;
        std::string_view name = var.name.view();
        bool inverted = false;
        // An InvertedBinary without a partner falls through and is read from the column under its
        // own name.
        if (var.vtype == Vtype::InvertedBinary && var.partner) {
            const Variable* partner = env.try_get(*var.partner);
            // The partner id is reported in decimal when its Binary has been removed.
            if (partner == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::to_string(*var.partner));
            name = partner->name.view();
            inverted = true;
        }
        const Column* column = solution.samples.find(name);
        if (column == nullptr) throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
        sources.push_back({entry.id, column, inverted});
    }
    return sources;
}

// Samples per block: the block's values of all used variables stay within
// about a megabyte, between 16 and 256 samples.
std::size_t block_size(std::size_t used_variables) {
    // 2^17 doubles make 1 MiB. For example, 1000 used variables give 131, rounded down to 128
    // samples; 10000 give 13, rounded to 8 and raised to 16; zero used counts as one, which gives
    // 256.
    const std::size_t fit = (std::size_t{1} << 17) / std::max<std::size_t>(used_variables, 1);
    return std::clamp<std::size_t>(fit / 8 * 8, 16, 256);
}

// Copies rows [start, start + count) of every used variable into the block.
void load_block(SampleBlock& block, const std::vector<Source>& sources, std::size_t start, std::size_t count) {
    for (const Source& source : sources) {
        // Only variables marked used have a row in the block, so the others cost no copy.
        if (!block.has(source.id)) continue;
        check(source.column->size() >= start + count, "a column is shorter than the first column");
        double* row = block.row(source.id);
        const double* stored = source.column->values().data() + start;
        if (source.inverted)
            for (std::size_t b = 0; b < count; ++b) row[b] = 1.0 - stored[b];
        else
            std::copy(stored, stored + count, row);
    }
}

std::size_t count_used(const std::vector<bool>& used) {
    std::size_t count = 0;
    for (bool u : used) count += u ? 1 : 0;
    return count;
}

}  // namespace

std::vector<double> evaluate_rows(const Expression& e, const Solution& solution) {
    const std::size_t rows = solution.num_rows();
    std::vector<double> out(rows);
    std::vector<Source> sources;
    {
        const auto env = e.env().read();
        require_held_ids(e, *env);
        // Returning here, before sources_of, lets a solution without rows lack columns entirely,
        // while the ids are still checked.
        if (rows == 0) return out;
        sources = sources_of(*env, solution);
    }
    std::vector<bool> used;
    mark_used_ids(e, used);
    SampleBlock block(used, block_size(count_used(used)));
    const ExpressionProgram program(e, block);
    // The last block may be partial: 600 rows with a capacity of 256 run as 256, 256 and 88.
    for (std::size_t start = 0; start < rows; start += block.capacity()) {
        const std::size_t count = std::min(block.capacity(), rows - start);
        load_block(block, sources, start, count);
        // The program writes exactly `count` values into `out`, starting at this block's first
        // row.
        program.run(block, count, out.data() + start);
    }
    return out;
}

void fill_dense_sample(const Environment& env, const SampleView& view, std::vector<double>& dense) {
    fill_dense_sample(env, [&view](std::string_view name) { return view.try_index(name); }, dense);
}

double evaluate_sample_view(const Expression& e, const SampleView& view) {
    return evaluate_by_name(e, [&view](std::string_view name) { return view.try_index(name); });
}

bool evaluate_sample_quick(const Constraint& constraint, std::span<const double> sample) {
    return holds(constraint.comparator(), evaluate_sample_quick(constraint.lhs(), sample), constraint.rhs());
}

NamedMap<bool> constraint_satisfaction_map(const ConstraintCollection& constraints, std::span<const double> sample) {
    NamedMap<bool> out;
    out.reserve(constraints.size());
    for (const auto& entry : constraints) out.insert(entry.key, evaluate_sample_quick(entry.constraint, sample));
    return out;
}

ConstraintCollection violated_constraints(const Model& model, const SampleView& view) {
    // The constraints' ids are checked before any value is read; the dense sample is then
    // evaluated after the read side is released.
    model.constraints().require_held_ids(model.environment());
    std::vector<double> dense;
    {
        const auto env = model.environment().read();
        fill_dense_sample(*env, view, dense);
    }
    ConstraintCollection violated;
    for (const auto& entry : model.constraints())
        if (!evaluate_sample_quick(entry.constraint, dense)) violated.put(entry.key, entry.constraint);
    return violated;
}

Solution evaluate_solution(const Model& model, const Solution& solution) {
    // Every variable the model uses must have a column, checked before any row.
    {
        const std::vector<VarId> ids = model.var_ids();
        const auto env = model.environment().read();
        for (VarId id : ids) {
            // get throws VariableNotExisting for an id the environment no longer holds, before the
            // column test is reached.
            const std::string_view name = env->get(id).name.view();
            if (!solution.samples.contains(name))
                throw VexaModelError(ErrorKind::Evaluation,
                                     "variable '" + std::string(name) + "' is not contained in sample");
        }
    }

    // Without columns the counts still say how many rows the lists need.
    const std::size_t rows = solution.row_count();
    Solution out = Solution::with_sense(solution.sense);
    out.samples = solution.samples;
    out.counts = solution.counts;
    out.raw_energies = solution.raw_energies;
    out.timing = solution.timing;
    out.obj_values.emplace();
    out.feasible.emplace();
    out.constraints.reserve(model.constraints().size());
    // Each constraint's flags start empty and grow by push_back one block at a time, ending with
    // one flag per row in row order.
    for (const auto& entry : model.constraints()) out.constraints.insert(entry.key, Flags{});
    out.variable_bounds.reserve(solution.samples.size());
    // Column c's flags line up with bounds[c] below, as both follow the samples' order.
    for (const auto& column : solution.samples) out.variable_bounds.insert(column.name, Flags{});
    // With no rows, the objective values, the feasibility list and every flag list stay empty.
    if (rows == 0) return out;

    // Where every variable's values come from, and each column's bounds.
    std::vector<Source> sources;
    std::vector<bool> used;
    std::vector<Bounds> bounds;
    {
        const auto env = model.environment().read();
        sources = sources_of(*env, solution);
        bounds.reserve(solution.samples.size());
        // lookup throws VariableNotExisting for a column that names no variable of the
        // environment.
        for (const auto& column : solution.samples) bounds.push_back(env->get(env->lookup(column.name)).bounds);
    }

    // One marking over the objective and all left-hand sides lets a single block serve every
    // program.
    mark_used_ids(model.objective(), used);
    for (const auto& entry : model.constraints()) mark_used_ids(entry.constraint.lhs(), used);
    SampleBlock block(used, block_size(count_used(used)));
    const ExpressionProgram objective(model.objective(), block);
    std::vector<ExpressionProgram> lhs;
    lhs.reserve(model.constraints().size());
    // lhs[c] matches entries()[c] and out.constraints.at(c), and the loop below relies on that.
    for (const auto& entry : model.constraints()) lhs.emplace_back(entry.constraint.lhs(), block);

    std::vector<double>& obj_values = *out.obj_values;
    Flags& feasible = *out.feasible;
    obj_values.resize(rows);
    // Every row starts feasible; a failed constraint or bound only ever clears its flag.
    feasible.assign(rows, true);
    std::vector<double> values(block.capacity());
    for (std::size_t start = 0; start < rows; start += block.capacity()) {
        const std::size_t count = std::min(block.capacity(), rows - start);
        load_block(block, sources, start, count);
        objective.run(block, count, obj_values.data() + start);
        for (std::size_t c = 0; c < lhs.size(); ++c) {
            lhs[c].run(block, count, values.data());
            const Constraint& constraint = model.constraints().entries()[c].constraint;
            Flags& flags = out.constraints.at(c).value;
            for (std::size_t b = 0; b < count; ++b) {
                const bool ok = holds(constraint.comparator(), values[b], constraint.rhs());
                flags.push_back(ok);
                if (!ok) feasible[start + b] = false;
            }
        }
    }
    // Bounds are tested on the stored column values themselves, after all blocks, so no inversion
    // applies to them.
    for (std::size_t c = 0; c < solution.samples.size(); ++c) {
        const std::vector<double>& stored = solution.samples.at(c).value.values();
        check(stored.size() >= rows, "a column is shorter than the first column");
        Flags& flags = out.variable_bounds.at(c).value;
        flags.resize(rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const bool ok = bounds[c].contains(stored[r]);
            flags[r] = ok;
            if (!ok) feasible[r] = false;
        }
    }
    return out;
}

Solution Solution::merge_many(std::span<const Solution> solutions, const Model& model) {
    if (solutions.empty()) return with_sense(Sense::Min);
    // The merged solution is evaluated afresh, so its objective values and flags come from the
    // model.
    return evaluate_solution(model, merge_many(solutions));
}

Solution Solution::from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed, const Model& model) {
    return evaluate_solution(model, from_random(n_samples, seed, model.environment(), model.sense()));
}

}  // namespace vexa
