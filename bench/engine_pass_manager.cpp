// Overhead of the pass manager per pass, in the engine alone.
//
// A model of 10^5 objective terms (5*10^4 linear, 5*10^4 quadratic) runs
// through pass managers of k do-nothing transformations, k = 1, 10, 100, 1000
// and 10000. The table gives the time per run, the time per pass beyond the
// first (what the manager adds for each pass: a timer, the log entry, handing
// the model on), and the number of environments a run creates, which is the
// number of deep model copies it makes. One deep copy of the model is timed
// for comparison: if the manager copied the model for each pass, the time per
// pass would be near the copy's.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/transform/pass_manager.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vexa;

constexpr std::size_t VARIABLES = 50'000;

Model make_model() {
    Model model("bench");
    std::vector<VarRef> refs;
    refs.reserve(VARIABLES);
    std::string name;
    for (std::size_t i = 0; i < VARIABLES; ++i) {
        name.assign(1, 'x');
        append_decimal(name, i);
        refs.push_back(model.add_var(name, Vtype::Binary));
    }
    Expression& objective = model.objective_mut();
    for (std::size_t i = 0; i < VARIABLES; ++i) add_assign(objective, refs[i] * (1.0 + double(i % 5)));
    for (std::size_t i = 0; i < VARIABLES; ++i) add_assign(objective, refs[i] * refs[(i * 7919 + 1) % VARIABLES]);
    return model;
}

struct Idle final : TransformationPass {
    std::string pass_name;
    explicit Idle(std::string name) : pass_name(std::move(name)) {}
    void debug(std::string& out) const override { out += "Idle"; }
    std::string name() const override { return pass_name; }
    std::unique_ptr<TransformationPass> clone_box() const override { return std::make_unique<Idle>(*this); }
    TransformationOutcome run(Model model, const AnalysisCache&) const override {
        return {std::move(model), std::nullopt, ActionType::DidNothing};
    }
    Solution backwards(Solution solution, const AnalysisCache&) const override { return solution; }
};

template <class Work>
double best_seconds(Work&& work, int repeats) {
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        auto start = Clock::now();
        work();
        std::chrono::duration<double> spent = Clock::now() - start;
        best = std::min(best, spent.count());
    }
    return best;
}

}  // namespace

int main() {
    const Model model = make_model();
    const double copy = best_seconds([&] { Model copied = model.deep_clone(); }, 20);
    std::printf("model: %zu objective terms; one deep copy: %.3f ms\n\n", 2 * VARIABLES, copy * 1e3);
    std::printf("%-26s %7s %10s %14s %10s %12s\n", "workload", "passes", "ms/run", "us/extra pass", "vs 1 pass",
                "copies/run");
    double one_pass = 0.0;
    for (std::size_t k : {std::size_t{1}, std::size_t{10}, std::size_t{100}, std::size_t{1000}, std::size_t{10000}}) {
        std::vector<Pass> passes;
        for (std::size_t i = 0; i < k; ++i) {
            std::string name = "idle-";
            append_decimal(name, i);
            passes.emplace_back(Idle(std::move(name)));
        }
        PassManager manager(std::move(passes));
        // The run takes the model over; the copy handed in is made outside
        // the timing, as the Python layer makes it before calling.
        double run = 1e300;
        std::uint64_t copies = 0;
        for (int r = 0; r < 20; ++r) {
            Model handed = model;
            const EnvId before = ArcEnv::make_default().id();
            auto start = Clock::now();
            IR ir = manager.run(std::move(handed));
            std::chrono::duration<double> spent = Clock::now() - start;
            copies = ArcEnv::make_default().id() - before - 1;
            run = std::min(run, spent.count());
        }
        if (k == 1) one_pass = run;
        const double per_extra = k > 1 ? (run - one_pass) / double(k - 1) : 0.0;
        std::printf("%-26s %7zu %10.3f %14.3f %10.2f %12llu\n", "run of do-nothing passes", k, run * 1e3,
                    per_extra * 1e6, run / one_pass, static_cast<unsigned long long>(copies));
    }
    return 0;
}
