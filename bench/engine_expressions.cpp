// Building and evaluating expressions in the engine alone.
//
// For two sizes of each workload, prints the time per term and the ratio of
// the two: linear work shows as a ratio near 1. Sizes: summing c[i] * x[i]
// one term at a time (10^5 and 10^6 terms, in id order, in reverse and in
// random order), squaring a sum of k variables (k = 300 and 1000, per term
// product, so k^2 of them), evaluating an expression of n linear and n
// quadratic terms on a sample (n = 10^5 and 10^6), and substituting for x in
// 1.5 x + 2 an expression of n terms (per term of it; n = 10^5 and 10^6).
// The environments and expressions are built outside the timing.

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/scaling.hpp"
#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using vexa::ArcEnv;
using vexa::Expression;
using vexa::VarRef;
using vexa::Vtype;

struct Variables {
    ArcEnv env = ArcEnv::make_default();
    std::vector<VarRef> refs;
};

Variables make_variables(std::size_t n, Vtype vtype) {
    Variables vars;
    vars.refs.reserve(n);
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        name.assign(1, 'x');
        vexa::append_decimal(name, i);
        vars.refs.push_back(vars.env.insert(name, vtype));
    }
    return vars;
}

using bench::Run;
using bench::Workload;

// Sums c[i] * x[i] into one accumulator, visiting the variables in `order`.
Run summing(std::size_t n, const std::function<void(std::vector<std::size_t>&)>& order) {
    auto vars = std::make_shared<Variables>(make_variables(n, Vtype::Real));
    auto visit = std::make_shared<std::vector<std::size_t>>(n);
    std::iota(visit->begin(), visit->end(), 0);
    order(*visit);
    return Run{[vars, visit] {
                   Expression acc(vars->env);
                   for (std::size_t i : *visit) add_assign(acc, vars->refs[i] * (1.0 + 0.5 * double(i % 7)));
                   if (acc.linear().size() != vars->refs.size()) std::puts("wrong size");
               },
               double(n)};
}

// The store alone: the terms of `summing` in random order, without building
// a one-term expression for each.
Run store_only(std::size_t n) {
    auto visit = std::make_shared<std::vector<vexa::VarId>>(n);
    std::iota(visit->begin(), visit->end(), 0);
    std::shuffle(visit->begin(), visit->end(), std::mt19937(5));
    return Run{[visit] {
                   vexa::Linear linear;
                   for (vexa::VarId i : *visit) linear.add(i, 1.5);
               },
               double(n)};
}

Run squaring(std::size_t k, Vtype vtype) {
    auto vars = std::make_shared<Variables>(make_variables(k, vtype));
    auto sum = std::make_shared<Expression>(vars->env);
    for (std::size_t i = 0; i < k; ++i) add_assign(*sum, vars->refs[i] * double(i + 1));
    return Run{[sum] {
                   Expression square = pow(*sum, 2);
                   if (square.degree() > 2) std::puts("wrong degree");
               },
               double(k) * double(k)};
}

Run evaluating(std::size_t n) {
    auto vars = std::make_shared<Variables>(make_variables(n, Vtype::Real));
    auto e = std::make_shared<Expression>(vars->env);
    for (std::size_t i = 0; i < n; ++i) add_assign(*e, vars->refs[i] * 2.0);
    for (std::size_t i = 0; i + 1 < n; ++i) add_assign(*e, vars->refs[i] * vars->refs[(i * 7919 + 1) % n]);
    auto sample = std::make_shared<std::vector<double>>(n);
    for (std::size_t i = 0; i < n; ++i) (*sample)[i] = double(i % 3);
    return Run{[e, sample] {
                   volatile double value = vexa::evaluate_sample_quick(*e, *sample);
                   (void)value;
               },
               2.0 * double(n)};
}

// The same sums as `evaluating` over plain arrays: what the memory costs.
Run evaluating_arrays(std::size_t n) {
    struct Data {
        std::vector<double> x, lin;
        std::vector<std::uint32_t> row, col;
        std::vector<double> quad;
    };
    auto d = std::make_shared<Data>();
    for (std::size_t i = 0; i < n; ++i) {
        d->x.push_back(double(i % 3));
        d->lin.push_back(2.0);
    }
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const std::size_t j = (i * 7919 + 1) % n;
        d->row.push_back(static_cast<std::uint32_t>(std::min(i, j)));
        d->col.push_back(static_cast<std::uint32_t>(std::max(i, j)));
        d->quad.push_back(1.0);
    }
    return Run{[d] {
                   double acc = 0.0;
                   for (std::size_t i = 0; i < d->lin.size(); ++i) acc = d->lin[i] * d->x[i] + acc;
                   for (std::size_t k = 0; k < d->quad.size(); ++k)
                       acc = acc + d->x[d->row[k]] * d->x[d->col[k]] * d->quad[k];
                   volatile double value = acc;
                   (void)value;
               },
               2.0 * double(n)};
}

// Substitutes for x0 in 1.5 x0 + 2 the sum of c[i] * x[i] over the n other
// variables.
Run substituting(std::size_t n) {
    auto vars = std::make_shared<Variables>(make_variables(n + 1, Vtype::Real));
    auto e = std::make_shared<Expression>(vars->refs[0] * 1.5 + 2.0);
    auto replacement = std::make_shared<Expression>(vars->env);
    for (std::size_t i = 1; i <= n; ++i) add_assign(*replacement, vars->refs[i] * (1.0 + 0.5 * double(i % 7)));
    return Run{[vars, e, replacement] {
                   const Expression result = vexa::substitute(*e, vars->refs[0], *replacement);
                   if (result.linear().size() != vars->refs.size() - 1) std::puts("wrong size");
               },
               double(n)};
}

}  // namespace

int main() {
    const Workload workloads[] = {
        {"sum c*x one at a time, id order", 100'000, 1'000'000, [](std::size_t n) { return summing(n, [](auto&) {}); }},
        {"sum c*x one at a time, reversed", 100'000, 1'000'000,
         [](std::size_t n) { return summing(n, [](auto& v) { std::reverse(v.begin(), v.end()); }); }},
        {"sum c*x one at a time, random", 100'000, 1'000'000,
         [](std::size_t n) { return summing(n, [](auto& v) { std::shuffle(v.begin(), v.end(), std::mt19937(5)); }); }},
        {"Linear::add alone, random", 100'000, 1'000'000, [](std::size_t n) { return store_only(n); }},
        {"(sum of k Real)^2, per product", 300, 1000, [](std::size_t k) { return squaring(k, Vtype::Real); }},
        {"(sum of k Binary)^2, per product", 300, 1000, [](std::size_t k) { return squaring(k, Vtype::Binary); }},
        {"evaluate n lin + n quad terms", 100'000, 1'000'000, [](std::size_t n) { return evaluating(n); }},
        {"baseline: same sums, plain arrays", 100'000, 1'000'000, [](std::size_t n) { return evaluating_arrays(n); }},
        {"substitute(x, r of n terms) per term", 100'000, 1'000'000, [](std::size_t n) { return substituting(n); }},
    };
    bench::print_scaling(workloads, "ns/term", 36);
    return 0;
}
