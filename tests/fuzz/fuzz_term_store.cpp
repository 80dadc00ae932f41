// Term stores under operation sequences read from the input, checked against
// the plain models of tests/fuzz/term_store_check.hpp after every step.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

#include "tests/fuzz/term_store_check.hpp"

namespace {

using namespace vexa;
using namespace vexa::fuzz;

// One of four draws: any double, including NaN and infinities; exact zero; or, in two of four
// cases, a half from -2.0 to 2.0, which makes sums that cancel to zero likely.
double bias(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return 0.0;
    default: return in.ConsumeIntegralInRange(-4, 4) * 0.5;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Linear linear;
    Quadratic quadratic;
    HigherOrder higher;
    LinearModel lm;
    QuadraticModel qm;
    HigherOrderModel hm;
    // A small id range makes repeated ids likely; `id()` gives 0 to `range` inclusive.
    const VarId range = in.ConsumeIntegralInRange<VarId>(1, 2000);
    auto id = [&] { return in.ConsumeIntegralInRange<VarId>(0, range); };

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            const VarId i = id();
            const double b = bias(in);
            linear.add(i, b);
            model_add(lm, i, b);
            break;
        }
        case 1: {
            std::vector<OneVarTerm> items(in.ConsumeIntegralInRange(0, 300));
            for (auto& t : items) t = {id(), bias(in)};
            // The model adds the batch in id order, keeping the first-come order among equal ids,
            // since that order decides the floating-point sums.
            std::vector<OneVarTerm> sorted = items;
            std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.idx < b.idx; });
            for (auto& t : sorted) model_add(lm, t.idx, t.bias);
            linear.add_items(std::move(items));
            break;
        }
        case 2: {
            const VarId i = id(), j = id();
            const double b = bias(in);
            quadratic.add(i, j, b);
            qm.add(i, j, b);
            break;
        }
        case 3: {
            std::vector<VarId> ids(in.ConsumeIntegralInRange(1, 5));
            for (VarId& v : ids) v = id();
            const double b = bias(in);
            higher.add(ids, b);
            // The model sorts `ids`, so any permutation reaches one entry, and it creates the
            // entry even for a zero bias.
            hm.at(ids) += b;
            break;
        }
        case 4: {
            const double f = bias(in);
            linear.scale(f);
            quadratic.scale(f);
            higher.scale(f);
            model_scale(lm, f);
            qm.scale(f);
            hm.scale(f);
            break;
        }
        case 5:
            quadratic.clean();
            higher.clean();
            qm.clean();
            // Zero higher-order entries are erased in place, so the survivors keep their insertion
            // order.
            std::erase_if(hm.entries, [](auto& e) { return e.second == 0.0; });
            break;
        default: {
            linear.add(linear);
            // A copy is walked because `model_add` changes `lm` during the loop.
            const LinearModel copy = lm;
            for (const auto& [k, b] : copy) model_add(lm, k, b);
            break;
        }
        }
        // All three stores are compared with their models after every operation, and the first
        // problem stops the run.
        for (const Problem& problem :
             {linear_problem(linear, lm), quadratic_problem(quadratic, qm), higher_order_problem(higher, hm)})
            require(!problem, problem ? *problem : "");
    }
    return 0;
}
