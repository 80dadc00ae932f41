// Writing and reading LP and MPS text in the engine alone.
//
// A model of n / 10 variables (every third one integer, the rest real with
// bounds) and n / 10 constraints of 10 linear terms each, so n constraint
// nonzeros, plus a linear objective over all variables and n / 100 quadratic
// objective terms; and, read as "LP read quad", the LP text of a model over
// such variables whose objective is n quadratic terms, a third of them
// squares. For n = 10^5 and 10^6, prints the time per nonzero (quadratic
// term), the throughput in MB of text per second, and the ratio of the
// per-nonzero times of the two sizes (near 1 when the work is linear).

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/translate/mps_translate.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vexa;

std::vector<VarRef> add_variables(Model& model, std::size_t count) {
    std::vector<VarRef> vars;
    vars.reserve(count);
    std::string name;
    for (std::size_t i = 0; i < count; ++i) {
        name.assign(1, 'x');
        append_decimal(name, i);
        if (i % 3 == 0) {
            vars.push_back(model.add_var(name, Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(100)}));
        } else {
            vars.push_back(model.add_var(name, Vtype::Real, LazyBounds{Bound::bounded(-1.5), Bound::bounded(2.25)}));
        }
    }
    return vars;
}

Model make_model(std::size_t nonzeros) {
    const std::size_t n_vars = nonzeros / 10;
    Model model("bench");
    const std::vector<VarRef> vars = add_variables(model, n_vars);
    std::string name;
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> coefficient(-10.0, 10.0);
    Expression objective(model.environment());
    for (const VarRef& v : vars) add_assign(objective, v * coefficient(rng));
    for (std::size_t k = 0; k < nonzeros / 100; ++k)
        add_assign(objective, vars[rng() % n_vars] * vars[rng() % n_vars] * coefficient(rng));
    model.set_objective(std::move(objective));
    auto& constraints = model.constraints_mut();
    constraints.reserve(n_vars);
    for (std::size_t c = 0; c < n_vars; ++c) {
        Expression lhs(model.environment());
        for (int t = 0; t < 10; ++t) add_assign(lhs, vars[rng() % n_vars] * coefficient(rng));
        name.assign(1, 'c');
        append_decimal(name, c);
        constraints.add_constraint(
            Constraint(std::move(lhs), c % 2 ? Comparator::Le : Comparator::Ge, coefficient(rng), name));
    }
    return model;
}

Model make_quadratic_model(std::size_t terms) {
    const std::size_t n_vars = terms / 10;
    Model model("quadratic");
    const std::vector<VarRef> vars = add_variables(model, n_vars);
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> coefficient(-10.0, 10.0);
    Expression objective(model.environment());
    for (std::size_t k = 0; k < terms; ++k) {
        const VarRef& a = vars[rng() % n_vars];
        add_assign(objective, a * (k % 3 == 0 ? a : vars[rng() % n_vars]) * coefficient(rng));
    }
    model.set_objective(std::move(objective));
    return model;
}

double seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figures {
    double seconds;
    double megabytes;
};

}  // namespace

int main() {
    const std::size_t sizes[] = {100000, 1000000};
    const char* names[] = {"LP write", "LP read", "MPS write", "MPS read", "LP read quad"};
    Figures figures[2][5];
    for (int s = 0; s < 2; ++s) {
        const Model model = make_model(sizes[s]);
        std::string lp, mps;
        figures[s][0].seconds = seconds([&] { lp = LpTranslator::build_string(model); });
        figures[s][1].seconds = seconds([&] { (void)LpTranslator::translate(lp); });
        figures[s][2].seconds = seconds([&] { mps = *MpsTranslator::back_translate(model); });
        figures[s][3].seconds = seconds([&] { (void)MpsTranslator::translate(mps); });
        figures[s][0].megabytes = figures[s][1].megabytes = static_cast<double>(lp.size()) / 1e6;
        figures[s][2].megabytes = figures[s][3].megabytes = static_cast<double>(mps.size()) / 1e6;
        const std::string quadratic = LpTranslator::build_string(make_quadratic_model(sizes[s]));
        figures[s][4].seconds = seconds([&] { (void)LpTranslator::translate(quadratic); });
        figures[s][4].megabytes = static_cast<double>(quadratic.size()) / 1e6;
    }
    std::printf("%-12s %12s %10s %14s %10s %8s\n", "workload", "nonzeros", "text MB", "ns/nonzero", "MB/s", "ratio");
    for (int w = 0; w < 5; ++w) {
        double per_nonzero[2];
        for (int s = 0; s < 2; ++s) {
            per_nonzero[s] = figures[s][w].seconds * 1e9 / static_cast<double>(sizes[s]);
            std::printf("%-12s %12zu %10.1f %14.1f %10.1f %8s\n", names[w], sizes[s], figures[s][w].megabytes,
                        per_nonzero[s], figures[s][w].megabytes / figures[s][w].seconds, "");
        }
        std::printf("%-12s %12s %10s %14s %10s %8.2f\n", names[w], "", "", "", "", per_nonzero[1] / per_nonzero[0]);
    }
    return 0;
}
