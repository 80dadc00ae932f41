// Adding constraints of 10 terms each to a collection, 10^4 and 10^5 of them,
// with generated and with given names; and printing and copying a model that
// holds them. Prints the time per constraint for each size and the ratio
// between the sizes (near 1 for constant work per constraint).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/io/model_text.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Each constraint sums this many distinct variables: the offsets t * 97 for t = 0..9 run from 0 to
// 873, so they stay distinct mod 1000.
constexpr std::size_t TERMS = 10;
constexpr std::size_t VARIABLES = 1000;

struct Fixture {
    vexa::Model model;
    std::vector<vexa::VarRef> vars;
    // One left side per constraint, built before the clock starts.
    std::vector<vexa::Expression> sides;
    std::vector<std::string> names;
};

// Builds x0..x999 as integer variables, then n left sides with their names row_0, row_1, and so
// on, all before any timing starts.
Fixture make_fixture(std::size_t n) {
    Fixture f;
    for (std::size_t i = 0; i < VARIABLES; ++i) {
        std::string name(1, 'x');
        vexa::append_decimal(name, i);
        f.vars.push_back(f.model.add_var(name, vexa::Vtype::Integer));
    }
    f.sides.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        vexa::Expression e(f.model.environment());
        // Picks variable (k * 7 + t * 97) % 1000; for k = 1 that gives x7, x104, x201, up to x880.
        for (std::size_t t = 0; t < TERMS; ++t) vexa::add_assign(e, f.vars[(k * 7 + t * 97) % VARIABLES]);
        f.sides.push_back(std::move(e));
        std::string name = "row_";
        vexa::append_decimal(name, k);
        f.names.push_back(std::move(name));
    }
    return f;
}

using Run = std::function<void(Fixture&)>;

// Best of three runs, in nanoseconds per constraint.
double time_per_constraint(std::size_t n, const Run& run) {
    // Starts above any real time, so the first repeat always sets it.
    double best = 1e300;
    for (int repeat = 0; repeat < 3; ++repeat) {
        // A fresh fixture for each repeat, because add_all moves every side out of it.
        Fixture f = make_fixture(n);
        auto start = Clock::now();
        run(f);
        std::chrono::duration<double, std::nano> spent = Clock::now() - start;
        // Dividing by n puts both sizes on one scale, so constant work per constraint gives equal
        // figures.
        best = std::min(best, spent.count() / static_cast<double>(n));
    }
    return best;
}

void add_all(Fixture& f, bool named) {
    vexa::ConstraintCollection& c = f.model.constraints_mut();
    for (std::size_t k = 0; k < f.sides.size(); ++k) {
        // Takes the side by move, leaving f.sides[k] emptied; every constraint is x-sum <= 1.
        vexa::Constraint constraint(std::move(f.sides[k]), vexa::Comparator::Le, 1.0);
        if (named)
            c.add_constraint(std::move(constraint), f.names[k]);
        else
            c.add_constraint(std::move(constraint));
    }
}

struct Workload {
    const char* name;
    Run run;
};

}  // namespace

int main() {
    const Workload workloads[] = {
        {"add_constraint (generated key)", [](Fixture& f) { add_all(f, false); }},
        {"add_constraint (given key)", [](Fixture& f) { add_all(f, true); }},
        {"add + specs",
         [](Fixture& f) {
             add_all(f, false);
             // Tests the result so the call's output is used; a line is printed only when the
             // limit is zero.
             if (f.model.specs().max_num_variables == 0) std::puts("");
         }},
        {"add + deep_clone",
         [](Fixture& f) {
             add_all(f, false);
             // The clone's size is read for the same reason; the timing covers add_all plus the
             // deep copy.
             if (f.model.deep_clone().constraints().size() == 0) std::puts("");
         }},
        {"add + long text",
         [](Fixture& f) {
             add_all(f, false);
             if (vexa::model_long_text(f.model).empty()) std::puts("");
         }},
    };
    const std::size_t small = 10'000;
    const std::size_t large = 100'000;
    std::printf("%-32s %10s %16s %10s %16s %8s\n", "workload", "size", "ns/constraint", "size", "ns/constraint",
                "ratio");
    for (const Workload& workload : workloads) {
        double a = time_per_constraint(small, workload.run);
        // Runs the same workload at ten times the size.
        double b = time_per_constraint(large, workload.run);
        // Ratio b / a: with a = 50 ns and b = 55 ns it prints 1.10.
        std::printf("%-32s %10zu %16.1f %10zu %16.1f %8.2f\n", workload.name, small, a, large, b, b / a);
    }
    return 0;
}
