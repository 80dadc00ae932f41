// Array translations in the engine alone: dense QUBO matrices and sparse
// binary quadratic model arrays, each way.
//
// For two sizes of each workload, prints the time per item and the ratio of
// the two: linear work shows as a ratio near 1. Dense: a full matrix of
// n = 1000 and 2000 binaries (items are matrix cells). Sparse: 10^5 and 10^6
// random pairs over a tenth as many variables plus one linear bias each
// (items are pairs). Inputs are built outside the timing.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/scaling.hpp"
#include "engine/translate/bqm.hpp"
#include "engine/translate/qubo.hpp"
#include "engine/unwind/decimal.hpp"

namespace {

using vexa::ArcEnv;
using vexa::Expression;
using vexa::Vtype;

using bench::Run;
using bench::Workload;

std::shared_ptr<std::vector<double>> dense_matrix(std::size_t n) {
    auto m = std::make_shared<std::vector<double>>(n * n);
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> bias(-1.0, 1.0);
    for (double& cell : *m) cell = bias(rng);
    return m;
}

Run matrix_to_objective(std::size_t n) {
    auto m = dense_matrix(n);
    return Run{[m, n] {
                   Expression e = vexa::qubo_objective(ArcEnv::make_default(), *m, n, Vtype::Binary, 0.0, std::nullopt);
                   if (e.linear().size() != n) std::puts("wrong size");
               },
               double(n) * double(n)};
}

Run objective_to_matrix(std::size_t n) {
    auto m = dense_matrix(n);
    auto e = std::make_shared<Expression>(
        vexa::qubo_objective(ArcEnv::make_default(), *m, n, Vtype::Binary, 0.0, std::nullopt));
    return Run{[e, n] {
                   vexa::QuboForm form = vexa::qubo_form(*e, "m");
                   if (form.n != n) std::puts("wrong size");
               },
               double(n) * double(n)};
}

struct Sparse {
    std::vector<std::string> names;
    std::vector<double> linear;
    std::vector<std::uint64_t> positions;
    std::vector<double> quadratic;
    std::vector<std::uint64_t> rows, cols;

    vexa::BqmArrays view() const { return {linear, positions, quadratic, rows, cols}; }
};

std::shared_ptr<Sparse> sparse_arrays(std::size_t terms) {
    auto s = std::make_shared<Sparse>();
    const std::size_t n = terms / 10;
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<std::uint64_t> position(0, n - 1);
    std::uniform_real_distribution<double> bias(-1.0, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        std::string name = "v";
        name += vexa::decimal(i);
        s->names.push_back(std::move(name));
        s->linear.push_back(bias(rng));
        s->positions.push_back(i);
    }
    for (std::size_t k = 0; k < terms; ++k) {
        s->quadratic.push_back(bias(rng));
        s->rows.push_back(position(rng));
        s->cols.push_back(position(rng));
    }
    return s;
}

Run arrays_to_objective(std::size_t terms) {
    auto s = sparse_arrays(terms);
    return Run{[s] {
                   Expression e = vexa::bqm_objective(ArcEnv::make_default(), s->names, Vtype::Binary, 0.0, s->view());
                   if (e.linear().empty()) std::puts("wrong size");
               },
               double(terms)};
}

Run objective_to_arrays(std::size_t terms) {
    auto s = sparse_arrays(terms);
    auto e = std::make_shared<Expression>(
        vexa::bqm_objective(ArcEnv::make_default(), s->names, Vtype::Binary, 0.0, s->view()));
    return Run{[e] {
                   vexa::BqmForm form = vexa::bqm_form(*e);
                   if (form.quadratic.empty()) std::puts("wrong size");
               },
               double(terms)};
}

}  // namespace

int main() {
    const Workload workloads[] = {
        {"dense matrix -> objective, per cell", 1000, 2000, matrix_to_objective},
        {"objective -> dense matrix, per cell", 1000, 2000, objective_to_matrix},
        {"BQM arrays -> objective, per pair", 100'000, 1'000'000, arrays_to_objective},
        {"objective -> BQM arrays, per pair", 100'000, 1'000'000, objective_to_arrays},
    };
    bench::print_scaling(workloads, "ns/item", 38);
    return 0;
}
