// Term stores under operation sequences read from the input, checked against
// std::map after every step (NaN compares as NaN, other values bit for bit).

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <vector>

#include "engine/core/higher_order.hpp"
#include "engine/core/linear.hpp"
#include "engine/core/quadratic.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using namespace vexa;
using fuzz::require;

bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

double bias(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeFloatingPoint<double>();
    case 1: return 0.0;
    default: return in.ConsumeIntegralInRange(-4, 4) * 0.5;
    }
}

void add(std::map<std::uint64_t, double>& m, std::uint64_t key, double b) {
    if (b != 0.0) m.try_emplace(key, 0.0).first->second += b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Linear linear;
    Quadratic quadratic;
    HigherOrder higher;
    std::map<std::uint64_t, double> lm, qm;
    std::vector<std::pair<std::vector<VarId>, double>> hm;
    const VarId range = in.ConsumeIntegralInRange<VarId>(1, 2000);
    auto id = [&] { return in.ConsumeIntegralInRange<VarId>(0, range); };

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 6)) {
        case 0: {
            const VarId i = id();
            const double b = bias(in);
            linear.add(i, b);
            add(lm, i, b);
            break;
        }
        case 1: {
            std::vector<OneVarTerm> items(in.ConsumeIntegralInRange(0, 300));
            for (auto& t : items) t = {id(), bias(in)};
            std::vector<OneVarTerm> sorted = items;
            std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.idx < b.idx; });
            for (auto& t : sorted) add(lm, t.idx, t.bias);
            linear.add_items(std::move(items));
            break;
        }
        case 2: {
            const VarId i = id(), j = id();
            const double b = bias(in);
            quadratic.add(i, j, b);
            add(qm, PairTerm::key_of(i, j), b);
            break;
        }
        case 3: {
            std::vector<VarId> ids(in.ConsumeIntegralInRange(1, 5));
            for (VarId& v : ids) v = id();
            const double b = bias(in);
            higher.add(ids, b);
            std::sort(ids.begin(), ids.end());
            auto held = std::find_if(hm.begin(), hm.end(), [&](auto& e) { return e.first == ids; });
            if (held == hm.end()) held = hm.insert(hm.end(), {ids, 0.0});
            held->second += b;
            break;
        }
        case 4: {
            const double f = bias(in);
            linear.scale(f);
            quadratic.scale(f);
            higher.scale(f);
            if (f == 0.0) {
                lm.clear(), qm.clear(), hm.clear();
            } else {
                for (auto& [k, b] : lm) b *= f;
                for (auto& [k, b] : qm) b *= f;
                for (auto& [k, b] : hm) b *= f;
            }
            break;
        }
        case 5:
            quadratic.clean();
            higher.clean();
            std::erase_if(qm, [](auto& p) { return p.second == 0.0; });
            std::erase_if(hm, [](auto& p) { return p.second == 0.0; });
            break;
        default:
            linear.add(linear);
            for (auto& [k, b] : lm)
                if (b != 0.0) b += b;
            break;
        }
        require(linear.size() == lm.size() && quadratic.size() == qm.size() && higher.size() == hm.size(), "sizes");
        auto l = lm.begin();
        for (const OneVarTerm& t : linear) require(t.idx == l->first && same(t.bias, l->second), "linear"), ++l;
        auto q = qm.begin();
        for (const PairTerm& t : quadratic) require(t.key == q->first && same(t.bias, q->second), "quadratic"), ++q;
        std::size_t k = 0;
        higher.for_each([&](std::span<const VarId> ids, double b) {
            require(std::equal(ids.begin(), ids.end(), hm[k].first.begin(), hm[k].first.end()) && same(b, hm[k].second),
                    "higher order");
            ++k;
        });
    }
    return 0;
}
