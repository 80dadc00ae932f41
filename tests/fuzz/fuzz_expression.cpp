// Expressions built by operation sequences read from the input, over
// variables of every type. Every operation must end in a result or a
// VexaModelError, never a fault or a sanitizer report. Each expression
// carries its values on a few valid samples, computed from its operands'
// values with plain doubles; each result goes through the checks of
// tests/fuzz/expression_check.hpp, the values compared while no special
// value is involved.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <vector>

#include "engine/core/ops.hpp"
#include "engine/core/separate.hpp"
#include "engine/core/substitute.hpp"
#include "tests/fuzz/expression_check.hpp"

namespace {

using namespace vexa;
using namespace vexa::fuzz;
constexpr std::size_t SAMPLES = 3;

// An expression together with its plain value on each sample; exact turns false once a special
// constant has gone into it, and from then on the values are not compared.
struct Node {
    Expression e;
    Val f[SAMPLES] = {};  // the value on each sample
    bool exact = true;
};

// Past these sizes the operations get slow.
bool too_big(const Expression& e) { return terms(e) > 80 || e.degree() > 8; }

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
    // The removed variable gives case 8 a handle that must fail; its id still lies below next_idx.
    const VarRef gone = env.insert("gone", Vtype::Real);
    env.remove(gone);

    // Each sample has next_idx slots, so every id, the removed one included, indexes inside it.
    std::vector<Sample> samples(SAMPLES, Sample(env.read()->next_idx(), 0.0));
    for (Sample& s : samples) {
        for (const VarRef& x : vars) {
            const Vtype t = x.vtype();
            s[x.id()] = t == Vtype::Binary ? in.ConsumeIntegralInRange(0, 1)
                        : t == Vtype::Spin ? (in.ConsumeBool() ? 1.0 : -1.0)
                                           : in.ConsumeIntegralInRange(-2, 2) * 0.5;
        }
        // The partner's value is 1 minus that of vars[0]; for example, 1 becomes 0.
        s[vars.back().id()] = 1.0 - s[vars[0].id()];
    }

    // Three empty expressions whose values are all zero; each step replaces one of them.
    std::vector<Node> pool(3, Node{Expression(env)});
    auto node = [&]() -> Node& { return pool[in.ConsumeIntegralInRange<std::size_t>(0, pool.size() - 1)]; };
    auto var = [&]() -> const VarRef& { return vars[in.ConsumeIntegralInRange<std::size_t>(0, vars.size() - 1)]; };

    while (in.remaining_bytes() > 0) {
        Node& a = node();
        const Node& b = node();
        const VarRef& v = var();
        const VarId vid = v.id();
        // One draw in eight gives an arbitrary double, possibly NaN or infinite, and marks the
        // result inexact.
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
                // A product of 20 by 20 terms would reach 400, so larger products are skipped;
                // continue skips to the next step.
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
                // For n = 0 the plain value stays 1, matching an empty product.
                r.e = pow(a.e, n);
                each([&](std::size_t k, const Sample&) {
                    Val p = num(1.0);
                    for (std::uint64_t i = 0; i < n; ++i) p = p * a.f[k];
                    return p;
                });
                break;
            }
            case 6: {
                // Only a small replacement into a moderate expression is tried, so that the sizes
                // stay small.
                if (terms(b.e) > 3 || terms(a.e) > 30) continue;
                r.e = substitute(a.e, v, b.e);
                // The expression as stored, with the target's slot holding the replacement's value.
                each([&](std::size_t k, const Sample& s) {
                    Sample changed = s;
                    changed[vid] = b.f[k].v;
                    // The magnitude counts the target's slot with the replacement's magnitude, not
                    // with the sample's value.
                    return Val{evaluate_sample_quick(a.e, changed), magnitude(a.e, s, vid, b.f[k].m)};
                });
                break;
            }
            case 7: {
                auto [with, rest] = separate(a.e, std::span<const VarRef>(&v, 1));
                const Problem problem = separation_problem(a.e, std::span<const VarRef>(&v, 1), with, rest);
                require(!problem, problem ? *problem : "");
                // Adding the two parts back must give a's value, which the unchanged values of a
                // check.
                r.e = with + rest;
                each([&](std::size_t k, const Sample&) { return a.f[k]; });
                break;
            }
            case 8: {
                r.e = a.e;
                mul_assign(r.e, in.ConsumeBool() ? gone : v);  // fails for the removed variable, leaving r.e as it was
                // This line is reached only when v was used, since the removed variable throws
                // before it.
                each([&](std::size_t k, const Sample& s) { return a.f[k] * num(s[vid]); });
                break;
            }
            default:
                r.e = c - a.e;
                each([&](std::size_t k, const Sample&) { return num(c) - a.f[k]; });
                break;
            }
        } catch (const VexaModelError& error) {
            // Any other error kind ends the run, and continue drops r, leaving the pool unchanged.
            require(error.kind() == ErrorKind::VariableNotExisting, "only the removed variable fails");
            continue;
        }
        // Oversized results are dropped without being checked or stored.
        if (too_big(r.e)) continue;
        // An empty span makes expression_problem compare only the engine's own two evaluations.
        const std::span<const Val> values = r.exact ? std::span<const Val>(r.f) : std::span<const Val>();
        const Problem problem = expression_problem(r.e, env, samples, values);
        require(!problem, problem ? *problem : "");
        // The checked result replaces a, so the pool always holds three nodes.
        a = std::move(r);
    }
    return 0;
}
