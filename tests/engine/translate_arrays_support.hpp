#pragma once
// Helpers shared by the tests of the dense and sparse array translations:
// energies of the array forms, the model's own energy, and random quadratic
// objectives.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/translate/bqm.hpp"
#include "engine/translate/qubo.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa::testing_support {

// A sample by name: one value per name.
struct NamedSample {
    std::vector<std::string> names;
    std::vector<double> values;

    double operator()(std::string_view name) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return values[i];
        throw VexaModelError(ErrorKind::VariableNotExisting, std::string(name));
    }
};

// The energy of a dense form: offset + sum M[i][i] v_i + sum_{i != j} M[i][j] v_i v_j.
inline double energy(const QuboForm& form, const std::vector<double>& v) {
    double e = form.offset;
    for (std::size_t i = 0; i < form.n; ++i) {
        e += form.matrix[i * form.n + i] * v[i];
        for (std::size_t j = 0; j < form.n; ++j)
            if (i != j) e += form.matrix[i * form.n + j] * v[i] * v[j];
    }
    return e;
}

inline double energy(const BqmForm& form, const std::vector<double>& v) {
    double e = form.offset;
    for (std::size_t i = 0; i < form.linear.size(); ++i) e += form.linear[i] * v[i];
    for (std::size_t k = 0; k < form.quadratic.size(); ++k) e += form.quadratic[k] * v[form.rows[k]] * v[form.cols[k]];
    return e;
}

// The objective's value with the given names set to the given values (an
// InvertedBinary reads 1 - its partner).
inline double model_energy(const Expression& objective, const std::vector<std::string>& names,
                           const std::vector<double>& values) {
    return evaluate_by_name(objective, NamedSample{names, values});
}

// Every assignment of n binary (0/1) or spin (-1/1) values, or `count`
// random ones when there are too many.
inline std::vector<std::vector<double>> samples(std::size_t n, Vtype vtype, std::mt19937_64& rng,
                                                std::size_t count = 64) {
    const double low = vtype == Vtype::Spin ? -1.0 : 0.0;
    std::vector<std::vector<double>> out;
    if (n <= 8) {
        for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
            std::vector<double> s(n);
            for (std::size_t i = 0; i < n; ++i) s[i] = (bits >> i) & 1 ? 1.0 : low;
            out.push_back(std::move(s));
        }
        return out;
    }
    std::bernoulli_distribution coin;
    for (std::size_t k = 0; k < count; ++k) {
        std::vector<double> s(n);
        for (double& value : s) value = coin(rng) ? 1.0 : low;
        out.push_back(std::move(s));
    }
    return out;
}

// A random quadratic objective over n fresh variables of one type, with
// small integer biases so that every energy is exact.
inline Expression random_objective(const ArcEnv& env, std::size_t n, Vtype vtype, std::mt19937_64& rng) {
    std::vector<VarRef> vars;
    for (std::size_t i = 0; i < n; ++i) vars.push_back(env.insert(numbered("v", i), vtype));
    std::uniform_int_distribution<int> bias(-4, 4);
    std::bernoulli_distribution present(0.5);
    Expression e(env, bias(rng));
    for (std::size_t i = 0; i < n; ++i) {
        if (present(rng)) add_assign(e, vars[i] * static_cast<double>(bias(rng)));
        for (std::size_t j = i + 1; j < n; ++j)
            if (present(rng)) add_assign(e, vars[i] * vars[j] * static_cast<double>(bias(rng)));
    }
    return e;
}

}  // namespace vexa::testing_support
