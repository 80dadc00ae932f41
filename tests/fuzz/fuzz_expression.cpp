// Expressions built by operation sequences read from the input, over
// variables of every type. Every operation must end in a result or a
// VexaModelError, never a fault or a sanitizer report. Each expression
// carries its values on a few valid samples, computed from its operands'
// values with plain doubles; while no special value is involved, the
// engine's value on each sample must equal that within rounding.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/separate.hpp"
#include "engine/core/substitute.hpp"
#include "engine/io/expression_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using namespace vexa;
using fuzz::require;
using Sample = std::vector<double>;
constexpr std::size_t SAMPLES = 3;

// A plain value, and the sum of the magnitudes of everything that went into
// it: what rounding, cancellations included, is measured against.
struct Val {
    double v = 0.0;
    double m = 0.0;
};
Val num(double c) { return {c, std::abs(c)}; }
Val operator+(Val a, Val b) { return {a.v + b.v, a.m + b.m}; }
Val operator-(Val a, Val b) { return {a.v - b.v, a.m + b.m}; }
Val operator*(Val a, Val b) { return {a.v * b.v, a.m * b.m}; }

struct Node {
    Expression e;
    Val f[SAMPLES] = {};  // the value on each sample
    bool exact = true;
};

std::size_t terms(const Expression& e) {
    return e.linear().size() + (e.quadratic() ? e.quadratic()->size() : 0) +
           (e.higher_order() ? e.higher_order()->size() : 0);
}

// Past these sizes the operations get slow.
bool too_big(const Expression& e) { return terms(e) > 80 || e.degree() > 8; }

// The sum of the magnitudes of the terms on a sample, the slot `target`
// holding a value of magnitude `target_magnitude`.
double magnitude(const Expression& e, const Sample& s, VarId target = ~VarId{0}, double target_magnitude = 0.0) {
    double sum = 0.0;
    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        double term = std::abs(bias);
        for (VarId id : ids) term *= id == target ? target_magnitude : std::abs(s[id]);
        sum += term;
    });
    return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    ArcEnv env = ArcEnv::make_default();
    std::vector<VarRef> vars;
    const Vtype types[] = {Vtype::Binary, Vtype::Binary, Vtype::Spin, Vtype::Integer, Vtype::Real};
    for (int k = 0; k < 5; ++k) {
        std::string name = "v";
        name += std::to_string(k);
        vars.push_back(env.insert(name, types[k]));
    }
    vars.push_back(~vars[0]);
    const VarRef gone = env.insert("gone", Vtype::Real);
    env.remove(gone);

    std::vector<Sample> samples(SAMPLES, Sample(env.read()->next_idx(), 0.0));
    for (Sample& s : samples) {
        for (const VarRef& x : vars) {
            const Vtype t = x.vtype();
            s[x.id()] = t == Vtype::Binary ? in.ConsumeIntegralInRange(0, 1)
                        : t == Vtype::Spin ? (in.ConsumeBool() ? 1.0 : -1.0)
                                           : in.ConsumeIntegralInRange(-2, 2) * 0.5;
        }
        s[vars.back().id()] = 1.0 - s[vars[0].id()];
    }

    std::vector<Node> pool(3, Node{Expression(env)});
    auto node = [&]() -> Node& { return pool[in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1)]; };
    auto var = [&]() -> const VarRef& { return vars[in.ConsumeIntegralInRange<std::size_t>(0, vars.size() - 1)]; };

    while (in.remaining_bytes() > 0) {
        Node& a = node();
        const Node& b = node();
        const VarRef& v = var();
        const VarId vid = v.id();
        const bool special = in.ConsumeIntegralInRange(0, 7) == 0;
        const double c = special ? in.ConsumeFloatingPoint<double>() : in.ConsumeIntegralInRange(-4, 4) * 0.5;
        Node r{Expression(env), {}, a.exact && b.exact && !special};
        auto each = [&](auto&& value) {
            for (std::size_t k = 0; k < SAMPLES; ++k) r.f[k] = value(k, samples[k]);
        };
        try {
            switch (in.ConsumeIntegralInRange(0, 9)) {
            case 0:
                r.e = a.e + b.e;
                each([&](std::size_t k, const Sample&) { return a.f[k] + b.f[k]; });
                break;
            case 1:
                r.e = a.e - v;
                each([&](std::size_t k, const Sample& s) { return a.f[k] - num(s[vid]); });
                break;
            case 2:
                if (terms(a.e) * terms(b.e) > 400) continue;
                r.e = a.e * b.e;
                each([&](std::size_t k, const Sample&) { return a.f[k] * b.f[k]; });
                break;
            case 3:
                r.e = v * a.e;
                each([&](std::size_t k, const Sample& s) { return num(s[vid]) * a.f[k]; });
                break;
            case 4:
                r.e = a.e * c + v;
                each([&](std::size_t k, const Sample& s) { return a.f[k] * num(c) + num(s[vid]); });
                break;
            case 5: {
                const auto n = in.ConsumeIntegralInRange<std::uint64_t>(0, 4);
                if (terms(a.e) > 6 && n > 1) continue;
                r.e = pow(a.e, n);
                each([&](std::size_t k, const Sample&) {
                    Val p = num(1.0);
                    for (std::uint64_t i = 0; i < n; ++i) p = p * a.f[k];
                    return p;
                });
                break;
            }
            case 6: {
                if (terms(b.e) > 3 || terms(a.e) > 30) continue;
                r.e = substitute(a.e, v, b.e);
                // The expression as stored, with the target's slot holding the replacement's value.
                each([&](std::size_t k, const Sample& s) {
                    Sample changed = s;
                    changed[vid] = b.f[k].v;
                    return Val{evaluate_sample_quick(a.e, changed), magnitude(a.e, s, vid, b.f[k].m)};
                });
                break;
            }
            case 7: {
                auto [with, rest] = separate(a.e, std::span<const VarRef>(&v, 1));
                r.e = with + rest;
                each([&](std::size_t k, const Sample&) { return a.f[k]; });
                break;
            }
            case 8: {
                r.e = a.e;
                mul_assign(r.e, in.ConsumeBool() ? gone : v);  // fails for the removed variable, leaving r.e as it was
                each([&](std::size_t k, const Sample& s) { return a.f[k] * num(s[vid]); });
                break;
            }
            default:
                r.e = c - a.e;
                each([&](std::size_t k, const Sample&) { return num(c) - a.f[k]; });
                break;
            }
        } catch (const VexaModelError& error) {
            require(error.kind() == ErrorKind::VariableNotExisting, "only the removed variable fails");
            continue;
        }
        if (too_big(r.e)) continue;
        (void)format_expression(r.e);
        (void)r.e.debug();
        for (std::size_t k = 0; k < SAMPLES && r.exact; ++k) {
            const double got = evaluate_sample_quick(r.e, samples[k]);
            const double scale = r.f[k].m + magnitude(r.e, samples[k]);
            if (std::isfinite(scale) && !(std::abs(got - r.f[k].v) <= 1e-10 * scale)) {
                std::fprintf(stderr, "%s\nengine %.17g, plain %.17g\n", format_expression(r.e).c_str(), got, r.f[k].v);
                require(false, "value equals plain arithmetic");
            }
        }
        a = std::move(r);
    }
    return 0;
}
