// The constrained-to-unconstrained pipeline on integer models, in the engine.
//
// n integer variables in [-2, 5] and n linear constraints of 10 terms each
// (coefficients -3 .. 3, comparators <=, >= and == in turn, right sides that
// a fixed point satisfies), objective a linear sum over all variables; n =
// 10^3 and 10^4. The table gives the time of the pass manager's run (deep
// copy included), the time to map one sample back, the size of the result
// and the peak resident memory after each size.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/transform/predefined_pipelines.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vexa;

Model make_model(std::size_t n) {
    std::mt19937 rng(7);
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Model model("bench");
    std::vector<VarRef> vars;
    std::vector<int> point;
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        name.assign(1, 'v');
        append_decimal(name, i);
        vars.push_back(model.add_var(name, Vtype::Integer, LazyBounds{Bound::bounded(-2), Bound::bounded(5)}));
        point.push_back(pick(-2, 5));
        add_assign(model.objective_mut(), vars.back() * double(pick(-5, 5)));
    }
    for (std::size_t c = 0; c < n; ++c) {
        Expression lhs(model.environment());
        int at_point = 0;
        for (int t = 0; t < 10; ++t) {
            const std::size_t k = static_cast<std::size_t>(pick(0, int(n) - 1));
            const int coefficient = pick(-3, 3);
            add_assign(lhs, vars[k] * double(coefficient));
            at_point += coefficient * point[k];
        }
        const Comparator comparator = c % 3 == 0 ? Comparator::Le : c % 3 == 1 ? Comparator::Ge : Comparator::Eq;
        const double rhs = comparator == Comparator::Le   ? at_point + 2
                           : comparator == Comparator::Ge ? at_point - 2
                                                          : at_point;
        model.constraints_mut().add_constraint(Constraint(std::move(lhs), comparator, rhs));
    }
    return model;
}

std::size_t terms(const Expression& e) {
    std::size_t count = 0;
    e.for_each_item([&count](std::span<const VarId> ids, double) {
        if (!ids.empty()) ++count;
    });
    return count;
}

double peak_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main() {
    std::printf("%-8s %12s %12s %12s %12s %12s %12s\n", "n", "run s", "us/constr", "back ms", "binaries", "terms",
                "peak MiB");
    double first = 0.0;
    for (std::size_t n : {std::size_t{1000}, std::size_t{10000}}) {
        const Model model = make_model(n);
        const PassManager manager({Pass(to_unconstrained_binary_pipeline(10.0))});
        auto start = Clock::now();
        IR ir = manager.run(model);
        const double run = std::chrono::duration<double>(Clock::now() - start).count();

        Solution sample;
        std::vector<VarRef> binaries = ir.model.environment().vars();
        for (std::size_t k = 0; k < binaries.size(); ++k)
            sample.add_binary(binaries[k].name(), std::vector<double>{double(k % 2)});
        sample.counts = {1};
        start = Clock::now();
        Solution mapped = manager.backwards(std::move(sample), ir);
        const double back = std::chrono::duration<double>(Clock::now() - start).count();

        if (first == 0.0) first = run;
        std::printf("%-8zu %12.3f %12.1f %12.1f %12zu %12zu %12.0f   (run x%.1f of n=1000)\n", n, run,
                    run / double(n) * 1e6, back * 1e3, binaries.size(), terms(ir.model.objective()), peak_mib(),
                    run / first);
    }
    return 0;
}
