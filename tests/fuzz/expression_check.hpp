#pragma once
// What every expression built by the operator algebra must satisfy: it
// belongs to its environment, its terms are reduced (no Binary or Spin
// variable twice, no variable with its partner), the stepwise walk gives its
// items, evaluation by id and by name agree and equal the value computed with
// plain doubles within rounding of the magnitudes that went into it, a sample
// too short for it fails instead of being read past, and it prints. Also what
// a separation must give.
//
// Shared by the libFuzzer driver and the bounded tests in tests/engine.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/expression.hpp"
#include "engine/error/error.hpp"
#include "engine/io/expression_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexa::fuzz {

using Sample = std::vector<double>;

// A plain value, and the sum of the magnitudes of everything that went into
// it: what rounding, cancellations included, is measured against.
struct Val {
    double v = 0.0;
    double m = 0.0;
};
inline Val num(double c) { return {c, std::abs(c)}; }
inline Val operator+(Val a, Val b) { return {a.v + b.v, a.m + b.m}; }
inline Val operator-(Val a, Val b) { return {a.v - b.v, a.m + b.m}; }
inline Val operator*(Val a, Val b) { return {a.v * b.v, a.m * b.m}; }
inline Val operator-(Val a) { return {-a.v, a.m}; }

inline std::size_t terms(const Expression& e) {
    return e.linear().size() + (e.quadratic() ? e.quadratic()->size() : 0) +
           (e.higher_order() ? e.higher_order()->size() : 0);
}

// The sum of the magnitudes of the terms on a sample, the slot `target`
// holding a value of magnitude `target_magnitude`.
inline double magnitude(const Expression& e, const Sample& s, VarId target = ~VarId{0}, double target_magnitude = 0.0) {
    double sum = 0.0;
    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        double term = std::abs(bias);
        for (VarId id : ids) term *= id == target ? target_magnitude : std::abs(s[id]);
        sum += term;
    });
    return sum;
}

// What is wrong with `e`, or nothing. `values` holds its plain value on each
// sample, or is empty when special values went into it (then only the
// engine's two evaluations are compared).
inline Problem expression_problem(const Expression& e, const ArcEnv& arc, std::span<const Sample> samples,
                                  std::span<const Val> values) {
    if (e.env_id() != arc.id()) return "environment id";
    const auto env = arc.read();
    std::size_t items = 0;
    Problem problem;
    e.for_each_item([&](std::span<const VarId> ids, double) {
        ++items;
        for (std::size_t a = 0; a < ids.size() && !problem; ++a) {
            const Variable* va = env->try_get(ids[a]);
            if (va == nullptr) {
                problem = "a term holds a variable that does not exist";
                return;
            }
            for (std::size_t b = a + 1; b < ids.size(); ++b) {
                if (va->partner && *va->partner == ids[b]) problem = "a variable times its partner";
                // Repeated InvertedBinary factors stay in lists of three or more.
                if (ids[a] == ids[b] && (va->vtype == Vtype::Binary || va->vtype == Vtype::Spin))
                    problem = "an unreduced square of " + va->name.str();
            }
        }
    });
    if (problem) return problem;
    ExpressionItems walk(e);
    std::size_t walked = 0;
    while (walk.next()) ++walked;
    if (walked != items) return "the stepwise walk gives other items";
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Sample& s = samples[k];
        const double quick = evaluate_sample_quick(e, s);
        const double by_name = evaluate_by_name(e, [&](std::string_view name) { return s[env->lookup(name)]; });
        if (!(by_name == quick || (std::isnan(by_name) && std::isnan(quick)))) return "evaluation by name differs";
        if (values.empty()) continue;
        // A scale that overflowed says nothing about rounding.
        const double scale = values[k].m + magnitude(e, s);
        if (std::isfinite(scale) && !(std::abs(quick - values[k].v) <= 1e-12 * scale))
            return "engine " + std::to_string(quick) + ", plain " + std::to_string(values[k].v) + ": " +
                   format_expression(e);
    }
    // A sample too short for the expression fails, it is never read past.
    if (!samples.empty() && !e.var_ids().empty()) {
        VarId top = 0;
        e.for_each_item([&](std::span<const VarId> term, double) {
            for (VarId id : term) top = std::max(top, id);
        });
        const std::span<const double> cut(samples[0].data(), top);
        try {
            (void)evaluate_sample_quick(e, cut);
            return "a short sample is read";
        } catch (const VexaModelError& error) {
            if (error.kind() != ErrorKind::IndexOutOfBounds) return "a short sample fails with another error";
        }
    }
    (void)format_expression(e);
    (void)e.debug();
    return std::nullopt;
}

// What is wrong with `involving` and `rest` as the separation of `base` by
// `listed`: the offset stays with the rest, each term lands on the side its
// variables say.
inline Problem separation_problem(const Expression& base, std::span<const VarRef> listed, const Expression& involving,
                                  const Expression& rest) {
    if (!is_zero_bias(involving.offset())) return "an offset in the part involving the variables";
    if (!(rest.offset() == base.offset() || (std::isnan(rest.offset()) && std::isnan(base.offset()))))
        return "the rest lost the offset";
    auto holds_listed = [&](std::span<const VarId> ids) {
        for (VarId id : ids)
            for (const VarRef& v : listed)
                if (v.id() == id) return true;
        return false;
    };
    Problem problem;
    involving.for_each_item([&](std::span<const VarId> ids, double) {
        if (!ids.empty() && !holds_listed(ids)) problem = "a term without the variables in the part involving them";
    });
    rest.for_each_item([&](std::span<const VarId> ids, double) {
        if (holds_listed(ids)) problem = "a term with the variables in the rest";
    });
    return problem;
}

}  // namespace vexa::fuzz
