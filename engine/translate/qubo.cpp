#include "engine/translate/qubo.hpp"

#include <algorithm>
#include <limits>

#include "engine/translate/term_variables.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa {

namespace {

std::size_t cell_count(std::size_t n) {
    std::size_t cells = 0;
    check(!__builtin_mul_overflow(n, n, &cells), "the number of matrix cells overflows");
    return cells;
}

Vtype single_vtype(const std::vector<Vtype>& vtypes) {
    if (vtypes.empty()) return Vtype::Binary;
    if (vtypes.size() > 1) throw VexaModelError(ErrorKind::Vtype, "model's variables must be a single vtype");
    if (vtypes[0] != Vtype::Binary && vtypes[0] != Vtype::Spin)
        throw VexaModelError(ErrorKind::Vtype, "model's vtype must be binary or spin");
    return vtypes[0];
}

// Writes folded terms into the dense matrix; cells add up, so a folded ~x
// and x itself land in the same cells. Pairs go to the upper triangle only;
// `mirror` copies it down afterwards, which gives the lower cell the same
// sums as adding each half there too, without a strided write per pair.
struct MatrixSink {
    std::vector<double>& matrix;
    std::span<const std::size_t> position;  // by variable id
    std::size_t n;
    double& offset;

    void constant(double bias) { offset += bias; }
    void linear(VarId id, double bias) {
        const std::size_t p = position[id];
        matrix[p * n + p] += bias;
    }
    void pair(VarId a, VarId b, double bias) {
        const std::size_t p = std::min(position[a], position[b]);
        const std::size_t q = std::max(position[a], position[b]);
        matrix[p * n + q] += bias / 2;
    }
};

// Copies the upper triangle of the n-by-n `matrix` onto the lower one, in
// tiles so that both sides are read and written a cache line at a time.
void mirror(std::vector<double>& matrix, std::size_t n) {
    constexpr std::size_t TILE = 64;
    for (std::size_t i0 = 0; i0 < n; i0 += TILE) {
        for (std::size_t j0 = i0; j0 < n; j0 += TILE) {
            const std::size_t i1 = std::min(i0 + TILE, n);
            const std::size_t j1 = std::min(j0 + TILE, n);
            for (std::size_t i = i0; i < i1; ++i)
                for (std::size_t j = std::max(j0, i + 1); j < j1; ++j) matrix[j * n + i] = matrix[i * n + j];
        }
    }
}

}  // namespace

Expression qubo_objective(const ArcEnv& env, std::span<const double> values, std::size_t n, Vtype vtype,
                          std::optional<double> offset, const std::optional<std::vector<std::string>>& names) {
    check(values.size() >= cell_count(n), "dense matrix holds fewer than n * n values");
    if (names && names->size() != n) {
        std::string message = "number of variable names does not match number of variables: is ";
        append_decimal(message, names->size());
        message += ", expected ";
        append_decimal(message, n);
        throw VexaModelError(ErrorKind::VariableNames, std::move(message));
    }
    {
        auto registry = env.write();
        std::string generated;
        for (std::size_t i = 0; i < n; ++i) {
            if (names) {
                registry->insert((*names)[i], vtype);
            } else {
                generated.assign("x_");
                append_decimal(generated, i);
                registry->insert(generated, vtype);
            }
        }
    }
    return Expression::from_dense_quadratic(values, n, offset, env);
}

QuboForm qubo_form(const Expression& objective, std::string name) {
    QuboForm form;
    form.name = std::move(name);
    form.offset = objective.offset();
    const auto env = objective.env().read();
    const TermVariables variables(*env, objective);
    form.vtype = single_vtype(variables.vtypes());

    // A folded ~x has no row: a sample over the names sets x alone.
    form.variable_names.reserve(env->size());
    std::vector<std::size_t> position(variables.id_bound(), std::numeric_limits<std::size_t>::max());
    for (const Environment::Entry& entry : env->entries()) {
        if (variables.folded(entry.id)) continue;
        position[entry.id] = form.variable_names.size();
        form.variable_names.emplace_back(entry.variable.name.str());
    }
    form.n = form.variable_names.size();
    form.matrix.assign(cell_count(form.n), 0.0);
    MatrixSink sink{form.matrix, position, form.n, form.offset};
    fold_terms(objective, variables, sink);
    mirror(form.matrix, form.n);
    return form;
}

Model QuboTranslator::translate(std::span<const double> values, std::size_t n, std::optional<Vtype> vtype,
                                std::optional<double> offset,
                                const std::optional<std::vector<std::string>>& variable_names,
                                std::optional<std::string> name) {
    Model model(std::move(name), Sense::Min);
    model.set_objective(
        qubo_objective(model.environment(), values, n, vtype.value_or(Vtype::Binary), offset, variable_names));
    return model;
}

QuboForm QuboTranslator::back_translate(const Model& model) {
    check_unconstrained_quadratic_minimisation(model);
    return qubo_form(model.objective(), model.name());
}

}  // namespace vexa
