// Solutions in the engine alone: evaluating a model on many samples, and
// appending samples one at a time.
//
// Evaluation: a model over 150 binary variables with 10^4 quadratic terms
// and one constraint, on 10^4 and 10^5 samples; time per sample and term,
// for the whole evaluation (objective, constraint, bounds, feasibility) and,
// for comparison, for the one-sample path (fill a dense sample by name and
// evaluate it) that a loop over rows would take. Appending: push 10^4 and
// 10^5 samples of 150 values. The ratio of the two sizes shows linear work
// as a value near 1. Columns: add 10^4 and 10^5 empty columns by name, one
// at a time (what building a solution from an environment does).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/core/evaluation.hpp"
#include "engine/core/ops.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace {

// Appended rather than `"x" + ...`, which GCC 12 flags with a false -Wrestrict at -O2.
std::string var_name(std::size_t i) {
    std::string name = "x";
    name += vexa::decimal(i);
    return name;
}

using Clock = std::chrono::steady_clock;
using namespace vexa;

constexpr std::size_t VARIABLES = 150;
constexpr std::size_t TERMS = 10'000;

struct Problem {
    Model model{std::string("bench"), Sense::Min};
    std::vector<VarRef> vars;
};

Problem make_problem() {
    Problem p;
    for (std::size_t i = 0; i < VARIABLES; ++i) p.vars.push_back(p.model.add_var(var_name(i), Vtype::Binary));
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t i = 0; i < VARIABLES; ++i)
        for (std::size_t j = i + 1; j < VARIABLES; ++j) pairs.emplace_back(i, j);
    std::shuffle(pairs.begin(), pairs.end(), std::mt19937(7));
    pairs.resize(TERMS);
    Expression objective(p.model.environment());
    Quadratic& quadratic = objective.ensure_quadratic();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> bias(-1.0, 1.0);
    for (const auto& [i, j] : pairs) quadratic.add(p.vars[i].id(), p.vars[j].id(), bias(rng));
    p.model.set_objective(std::move(objective));
    Expression sum(p.model.environment());
    for (const VarRef& v : p.vars) add_assign(sum, v);
    p.model.constraints_mut().add_constraint(Constraint(std::move(sum), Comparator::Le, 75.0), "half");
    return p;
}

Solution make_samples(std::size_t rows) {
    Solution s = Solution::with_sense(Sense::Min);
    std::mt19937 rng(11);
    for (std::size_t v = 0; v < VARIABLES; ++v) {
        std::vector<double> values(rows);
        for (double& x : values) x = static_cast<double>(rng() & 1u);
        s.samples.insert(var_name(v), Column(ColumnKind::Binary, std::move(values)));
    }
    s.counts.assign(rows, 1);
    return s;
}

template <class Work>
double best_seconds(Work&& work) {
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

double evaluate_ns(const Problem& p, std::size_t rows) {
    const Solution s = make_samples(rows);
    const double seconds = best_seconds([&] {
        const Solution e = evaluate_solution(p.model, s);
        check(e.obj_values && e.obj_values->size() == rows, "evaluation gave one objective value per row");
    });
    return seconds * 1e9 / (static_cast<double>(rows) * static_cast<double>(TERMS));
}

double one_sample_ns(const Problem& p, std::size_t rows) {
    const Solution s = make_samples(rows);
    const double seconds = best_seconds([&] {
        std::vector<double> dense;
        double total = 0.0;
        for (std::size_t r = 0; r < rows; ++r) {
            {
                const auto env = p.model.environment().read();
                fill_dense_sample(*env, *s.sample(r), dense);
            }
            total += evaluate_sample_quick(p.model.objective(), dense);
        }
        volatile double keep = total;
        (void)keep;
    });
    return seconds * 1e9 / (static_cast<double>(rows) * static_cast<double>(TERMS));
}

double push_ns(std::size_t rows) {
    std::vector<std::string> names;
    for (std::size_t v = 0; v < VARIABLES; ++v) names.push_back(var_name(v));
    const double seconds = best_seconds([&] {
        Solution s = Solution::with_sense(Sense::Min);
        std::mt19937 rng(5);
        SampleValues sample;
        for (const std::string& name : names) sample.insert(name, Assignment::binary(0));
        for (std::size_t r = 0; r < rows; ++r) {
            for (auto& entry : sample) entry.value = Assignment::binary(static_cast<std::uint8_t>(rng() & 1u));
            s.push(sample, 1);
        }
        s.aggregate();
    });
    return seconds * 1e9 / static_cast<double>(rows);
}

double add_columns_ns(std::size_t columns) {
    std::vector<std::string> names;
    for (std::size_t v = 0; v < columns; ++v) names.push_back(var_name(v));
    const double seconds = best_seconds([&] {
        Solution s = Solution::with_sense(Sense::Min);
        for (const std::string& name : names) s.add_empty(ColumnKind::Binary, name);
        check(s.samples.size() == columns, "every column was added");
    });
    return seconds * 1e9 / static_cast<double>(columns);
}

}  // namespace

int main() {
    const Problem p = make_problem();
    std::printf("%-44s %8s %11s %8s %11s %6s\n", "workload", "size", "ns/unit", "size", "ns/unit", "ratio");
    auto row = [](const char* name, const char* unit, std::size_t small, double a, std::size_t large, double b) {
        std::printf("%-44s %8zu %8.3f %-2s %8zu %8.3f %-2s %6.2f\n", name, small, a, unit, large, b, unit, b / a);
    };
    row("evaluate_solution, 10^4 quad terms", "st", 10'000, evaluate_ns(p, 10'000), 100'000, evaluate_ns(p, 100'000));
    row("one-sample path (fill + evaluate), per row", "st", 1'000, one_sample_ns(p, 1'000), 10'000,
        one_sample_ns(p, 10'000));
    row("push 150 values + aggregate, per sample", "s", 10'000, push_ns(10'000), 100'000, push_ns(100'000));
    row("add an empty column, per column", "c", 10'000, add_columns_ns(10'000), 100'000, add_columns_ns(100'000));
    std::printf("(st: ns per sample and term; s: ns per sample; c: ns per column)\n");
    return 0;
}
