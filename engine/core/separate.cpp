/*
 * Splits an expression into the terms that touch any listed variable and the rest, which keeps e's
 * offset. The variables are checked for environment, then for existence under one read of the
 * environment. Their ids are then sorted so that each linear, pair and higher-order term can be
 * routed by binary search; zero biases are skipped.
 */
#include "engine/core/separate.hpp"

#include <algorithm>
#include <vector>

#include "engine/core/env_check.hpp"

namespace vexa {

std::pair<Expression, Expression> separate(const Expression& e, std::span<const VarRef> vars) {
    // Every environment check runs before any existence check, so a foreign variable reports
    // DifferentEnvironments even when another listed variable was removed.
    for (const VarRef& var : vars) require_same_env(e.env(), var.env());
    std::vector<VarId> listed;
    listed.reserve(vars.size());
    {
        const auto env = e.env().read();
        for (const VarRef& var : vars) {
            env->get(var.id());  // VariableNotExisting for a removed variable
            listed.push_back(var.id());
        }
    }
    // Duplicate variables do no harm, since binary_search only asks whether an id is present.
    std::sort(listed.begin(), listed.end());
    auto is_listed = [&listed](VarId id) { return std::binary_search(listed.begin(), listed.end(), id); };

    Expression involving(e.env());
    Expression rest(e.env(), e.offset());
    for (const OneVarTerm& t : e.linear()) {
        if (is_zero_bias(t.bias)) continue;
        (is_listed(t.idx) ? involving : rest).linear_mut().add(t.idx, t.bias);
    }
    if (e.quadratic()) {
        for (const PairTerm& t : *e.quadratic()) {
            if (is_zero_bias(t.bias)) continue;
            // A pair term with just one listed end goes whole to involving.
            Expression& part = is_listed(t.row()) || is_listed(t.col()) ? involving : rest;
            part.ensure_quadratic().at(t.row(), t.col()) += t.bias;
        }
    }
    if (e.higher_order()) {
        e.higher_order()->for_each([&](std::span<const VarId> ids, double bias) {
            if (is_zero_bias(bias)) return;
            Expression& part = std::any_of(ids.begin(), ids.end(), is_listed) ? involving : rest;
            part.ensure_higher_order().at_sorted(ids) += bias;
        });
    }
    return {std::move(involving), std::move(rest)};
}

}  // namespace vexa
