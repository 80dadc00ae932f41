#include "engine/core/substitute.hpp"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "engine/core/env_check.hpp"
#include "engine/core/ops.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

Expression substitute(const Expression& e, const VarRef& target, const Expression& replacement) {
    require_same_env(e.env(), target.env());
    require_same_env(e.env(), replacement.env());
    target.check_living();

    const VarId t = target.id();
    const ArcEnv& env = e.env();
    Expression result(env);
    // The replacement times a number, added to the result.
    auto add_scaled = [&result](Expression product, double bias) {
        mul_assign(product, bias);
        add_assign(result, std::move(product));
    };

    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        switch (ids.size()) {
        case 0: result.set_offset(bias + result.offset()); return;
        case 1:
            if (ids[0] == t)
                add_scaled(replacement, bias);
            else
                result.linear_mut().add(ids[0], bias);
            return;
        case 2: {
            const VarId p = ids[0];
            const VarId q = ids[1];
            if (p == t && q == t)
                add_scaled(multiply(replacement, replacement), bias);
            else if (p == t)
                add_scaled(multiply(replacement, VarRef(env, q)), bias);
            else if (q == t)
                add_scaled(multiply(replacement, VarRef(env, p)), bias);
            else
                result.ensure_quadratic().at(p, q) += bias;
            return;
        }
        default: {
            if (std::find(ids.begin(), ids.end(), t) == ids.end()) {
                result.ensure_higher_order().at_sorted(ids) += bias;
                return;
            }
            Expression product(env, bias + 0.0);
            for (VarId id : ids) {
                if (id == t)
                    mul_assign(product, replacement);
                else
                    mul_assign(product, VarRef(env, id));
            }
            add_assign(result, std::move(product));
        }
        }
    });
    return result;
}

void Replacements::add(VarId target, Expression replacement) {
    if (target >= by_id_.size()) by_id_.resize(std::size_t{target} + 1);
    check(!by_id_[target], "a variable replaced twice");
    // The append that may fail first; moving the replacement in cannot.
    targets_.push_back(target);
    by_id_[target].emplace(std::move(replacement));
}

static_assert(std::is_nothrow_move_constructible_v<Expression>);

Expression substitute(const Expression& e, const Replacements& replacements) {
    for (VarId target : replacements.targets()) require_same_env(e.env(), replacements.find(target)->env());

    const ArcEnv& env = e.env();
    Expression result(env);
    auto add_scaled = [&result](Expression product, double bias) {
        mul_assign(product, bias);
        add_assign(result, std::move(product));
    };

    e.for_each_item([&](std::span<const VarId> ids, double bias) {
        switch (ids.size()) {
        case 0: result.set_offset(bias + result.offset()); return;
        case 1:
            if (const Expression* replacement = replacements.find(ids[0]))
                add_scaled(*replacement, bias);
            else
                result.linear_mut().add(ids[0], bias);
            return;
        case 2: {
            const VarId p = ids[0];
            const VarId q = ids[1];
            const Expression* rp = replacements.find(p);
            const Expression* rq = replacements.find(q);
            if (!rp && !rq)
                result.ensure_quadratic().at(p, q) += bias;
            else if (rp && rq)
                add_scaled(multiply(*rp, *rq), bias);
            else if (rp)
                add_scaled(multiply(*rp, VarRef(env, q)), bias);
            else
                add_scaled(multiply(*rq, VarRef(env, p)), bias);
            return;
        }
        default: {
            bool touched = false;
            for (VarId id : ids) touched = touched || replacements.find(id) != nullptr;
            if (!touched) {
                result.ensure_higher_order().at_sorted(ids) += bias;
                return;
            }
            Expression product(env, bias + 0.0);
            for (VarId id : ids) {
                if (const Expression* replacement = replacements.find(id))
                    mul_assign(product, *replacement);
                else
                    mul_assign(product, VarRef(env, id));
            }
            add_assign(result, std::move(product));
        }
        }
    });
    return result;
}

}  // namespace vexa
