/*
 * Builds expressions from constants, stores, single variables and dense matrices, and answers
 * which variables an expression holds. The constant and store builders give each result a fresh
 * default environment, while from_var and from_dense_quadratic use an existing one. The variable
 * queries share var_ids_in, which takes an environment already read, so vtypes and debug take the
 * read side once and pass it in.
 */
#include "engine/core/expression.hpp"

#include <algorithm>
#include <unordered_set>

#include "engine/core/debug_text.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

Expression Expression::constant(double value) { return Expression(ArcEnv::make_default(), value); }

Expression Expression::from_linear(Linear linear) {
    Expression e(ArcEnv::make_default());
    e.linear_ = std::move(linear);
    return e;
}

Expression Expression::from_quadratic(Quadratic quadratic) {
    Expression e(ArcEnv::make_default());
    e.quadratic_mut() = std::move(quadratic);
    return e;
}

Expression Expression::from_higher_order(HigherOrder higher_order) {
    Expression e(ArcEnv::make_default());
    e.higher_order_mut() = std::move(higher_order);
    return e;
}

Expression Expression::from_var(const VarRef& var) {
    // A removed variable's model error is rethrown as an internal fault carrying its debug text,
    // never as a user error.
    try {
        var.check_living();
    } catch (const VexaModelError& error) {
        raise_fault("the environment changed during cloning: " + error.debug());
    }
    Expression e(var.env());
    e.linear_.add(var.id(), 1.0);
    return e;
}

Expression Expression::from_dense_quadratic(std::span<const double> values, std::size_t n, std::optional<double> offset,
                                            ArcEnv env) {
    std::size_t cells = 0;
    // The product is tested for overflow first, so a huge n fails here instead of wrapping to a
    // small count; n = 3 needs at least 9 values.
    check(!__builtin_mul_overflow(n, n, &cells) && values.size() >= cells,
          "dense matrix holds fewer than n * n values");
    if (n != 0) checked_cast<VarId>(n - 1);
    // Adding 0.0 turns an offset of -0.0 into +0.0, matching the bits of the no-offset case.
    Expression e(std::move(env), offset ? 0.0 + *offset : 0.0);
    // The store is attached before the loop, so it is present even when n < 2 or every pair sums
    // to zero.
    Quadratic& quadratic = e.ensure_quadratic();
    for (std::size_t i = 0; i < n; ++i) {
        e.linear_.add(static_cast<VarId>(i), values[i * n + i]);
        for (std::size_t j = i + 1; j < n; ++j) {
            // For n = 2 and values {1, 2, 3, 4}: id 0 gets linear bias 1, id 1 gets 4, and the
            // pair (0, 1) gets 2 + 3 = 5.
            const double sum = values[i * n + j] + values[j * n + i];
            // Pairs come in ascending order, so each lands at the end.
            if (!is_zero_bias(sum)) quadratic.at(static_cast<VarId>(i), static_cast<VarId>(j)) += sum;
        }
    }
    return e;
}

Quadratic& Expression::ensure_quadratic() {
    std::optional<Quadratic>& held = quadratic_mut();
    if (!held) held.emplace();
    return *held;
}

HigherOrder& Expression::ensure_higher_order() {
    std::optional<HigherOrder>& held = higher_order_mut();
    if (!held) held.emplace();
    return *held;
}

std::size_t Expression::degree() const {
    // A higher-order store of only zero biases falls through, while a quadratic store of only
    // zero-bias pairs still gives degree 2.
    if (has_higher_order()) return higher_order()->degree();
    if (has_quadratic()) return 2;
    return linear_.empty() ? 0 : 1;
}

std::vector<VarId> Expression::var_ids_in(const Environment& env) const {
    std::vector<VarId> ids;
    ids.reserve(linear_.size());
    // The linear ids come first and are distinct already; a later id is new
    // unless the linear store or an earlier pair or term holds it.
    std::size_t linear_left = linear_.size();
    std::unordered_set<VarId> seen;
    // for_each_id visits the linear ids first, so the first linear_.size() calls are exactly them
    // and pass without hashing. With linear {2} and pairs (2, 5), (5, 7): 2 passes by count, 2
    // again fails the linear find, 5 enters seen, 5 again fails seen, 7 enters.
    auto first_sight = [&](VarId id) {
        if (linear_left != 0) {
            --linear_left;
            return true;
        }
        return linear_.terms().find(id) == nullptr && seen.insert(id).second;
    };
    // An id missing from env throws VariableNotExisting; an inverted binary passes first_sight but
    // is dropped before the push.
    for_each_variable(*this, env, MissingId::NotExisting, first_sight,
                      [&](VarId id, const Variable*) { ids.push_back(id); });
    return ids;
}

std::vector<VarId> Expression::var_ids() const { return var_ids_in(*env_.read()); }

std::vector<VarRef> Expression::vars() const {
    std::vector<VarRef> vars;
    for (VarId id : var_ids()) vars.emplace_back(env_, id);
    return vars;
}

bool Expression::holds(VarId id) const {
    // A later store is searched only while the id is not yet found; the higher-order walk still
    // visits every term.
    bool held = linear_.terms().find(id) != nullptr;
    if (!held && quadratic())
        held = std::any_of(quadratic()->begin(), quadratic()->end(),
                           [id](const PairTerm& t) { return t.row() == id || t.col() == id; });
    if (!held && higher_order()) {
        higher_order()->for_each([&](std::span<const VarId> term, double) {
            held = held || std::find(term.begin(), term.end(), id) != term.end();
        });
    }
    return held;
}

bool Expression::contains(const VarRef& var) const {
    const VarId id = var.id();
    if (!holds(id)) return false;
    const auto env = env_.read();
    const Variable* record = env->try_get(id);
    check(record != nullptr, "a variable of an expression is missing from its environment");
    return record->vtype != Vtype::InvertedBinary;
}

std::vector<Vtype> Expression::vtypes() const {
    const auto env = env_.read();
    std::vector<Vtype> types;
    for (VarId id : var_ids_in(*env)) {
        // Indexing stays in range: var_ids_in already threw for any id env does not hold.
        const Vtype vtype = (*env)[id].vtype;
        if (std::find(types.begin(), types.end(), vtype) == types.end()) types.push_back(vtype);
    }
    return types;
}

std::string Expression::debug() const {
    // The read side is held until the text is complete, so the id and the
    // variable count come from one state of the environment.
    const auto env = env_.read();
    std::string out = "Expression { envidx: ";
    out += std::to_string(env->id());
    out += ", offset: ";
    append_debug_number(out, offset_);
    out += ", linear: ";
    linear_.append_debug(out);
    out += ", quadratic: ";
    if (quadratic()) {
        out += "Some(";
        quadratic()->append_debug(out);
        out += ')';
    } else {
        out += "None";
    }
    out += ", higher_order: ";
    if (higher_order()) {
        out += "Some(";
        higher_order()->append_debug(out);
        out += ')';
    } else {
        out += "None";
    }
    out += ", num_vars: ";
    // Counts with the env already held rather than through num_vars, which would take the read
    // side again.
    out += std::to_string(var_ids_in(*env).size());
    out += " }";
    return out;
}

}  // namespace vexa
