// Comparisons, copies into other environments, and the stepped item walk.

#include <algorithm>
#include <bit>

#include "engine/core/content_comparison.hpp"
#include "engine/core/env_check.hpp"
#include "engine/core/expression.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

// Unlike eq, offsets compare by bits: 0.0 and -0.0 differ, and a NaN matches a NaN with the same
// bits. same treats two absent stores as identical and a present store against an absent one as
// different.
bool Expression::identical(const Expression& other) const {
    auto same = [](const auto& a, const auto& b) { return a ? (b && a->identical(*b)) : !b; };
    return env_.same_handle(other.env_) &&
           std::bit_cast<std::uint64_t>(offset_) == std::bit_cast<std::uint64_t>(other.offset_) &&
           linear_.identical(other.linear_) && same(quadratic(), other.quadratic()) &&
           same(higher_order(), other.higher_order());
}

// Cheap tests come first; num_vars reads each environment, walks every id and may throw
// VariableNotExisting for an id no longer held. A NaN offset makes eq false even against itself,
// and an absent store differs from a present empty one.
bool Expression::eq(const Expression& other) const {
    if (!same_env(env_, other.env_)) return false;
    if (!(offset_ == other.offset_)) return false;
    if (num_vars() != other.num_vars()) return false;
    if (!(linear_ == other.linear_)) return false;
    if (quadratic().has_value() != other.quadratic().has_value()) return false;
    if (quadratic() && !(*quadratic() == *other.quadratic())) return false;
    if (higher_order().has_value() != other.higher_order().has_value()) return false;
    if (higher_order() && !(*higher_order() == *other.higher_order())) return false;
    return true;
}

bool Expression::equal_contents(const Expression& other) const { return ContentComparison().expressions(*this, other); }

Expression Expression::deep_clone(ArcEnv env) const {
    // Copying *this copies the stores deeply through HigherBox; the share of the old environment
    // it takes is dropped by the next line.
    Expression copy = *this;
    copy.env_ = std::move(env);
    return copy;
}

std::vector<Expression> Expression::deep_clone_many(std::span<const Expression* const> expressions) {
    std::vector<Expression> copies;
    // Empty input returns at once, cloning no environment.
    if (expressions.empty()) return copies;
    const ArcEnv& first = expressions.front()->env_;
    // Every expression must belong to the first one's environment; checked
    // before anything is copied.
    for (const Expression* e : expressions) require_same_env(e->env_, first);
    // One clone serves all copies, so they all share one new environment.
    const ArcEnv fresh = first.deep_clone();
    copies.reserve(expressions.size());
    for (const Expression* e : expressions) copies.push_back(e->deep_clone(fresh));
    return copies;
}

ExpressionItem ExpressionItems::make(std::span<const VarId> ids, double bias) const {
    ExpressionItem item;
    item.bias = bias;
    item.vars.reserve(ids.size());
    for (VarId id : ids) item.vars.emplace_back(expression_->env(), id);
    return item;
}

std::optional<ExpressionItem> ExpressionItems::next_linear() {
    const Linear::List& terms = expression_->linear().terms();
    while (const OneVarTerm* t = terms.at(linear_)) {
        // The cursor moves before the bias test, so a skipped zero-bias term is never met again;
        // at the end at() yields null and later calls keep returning nullopt.
        terms.advance(linear_);
        if (!is_zero_bias(t->bias)) return make(std::span<const VarId>(&t->idx, 1), t->bias);
    }
    return std::nullopt;
}

std::optional<ExpressionItem> ExpressionItems::next_quadratic() {
    if (!expression_->quadratic()) return std::nullopt;
    const Quadratic::List& pairs = expression_->quadratic()->pairs();
    while (const PairTerm* t = pairs.at(quadratic_)) {
        pairs.advance(quadratic_);
        if (is_zero_bias(t->bias)) continue;
        const VarId ids[2] = {t->row(), t->col()};
        return make(ids, t->bias);
    }
    return std::nullopt;
}

std::optional<ExpressionItem> ExpressionItems::next_higher_order() {
    const std::optional<HigherOrder>& store = expression_->higher_order();
    if (!store) return std::nullopt;
    while (higher_order_ < store->size()) {
        // The index moves before the test too: for biases {0, 2}, one call skips index 0, returns
        // index 1 and leaves the index at size.
        const std::size_t k = higher_order_++;
        if (!is_zero_bias(store->bias(k))) return make(store->ids(k), store->bias(k));
    }
    return std::nullopt;
}

// A finished part answers nullopt at once, so each call falls through to the next part.
// offset_done_ is set before the zero test, so the offset is looked at once and later calls return
// nullopt.
std::optional<ExpressionItem> ExpressionItems::next() {
    if (auto item = next_linear()) return item;
    if (auto item = next_quadratic()) return item;
    if (auto item = next_higher_order()) return item;
    if (offset_done_) return std::nullopt;
    offset_done_ = true;
    if (is_zero_bias(expression_->offset())) return std::nullopt;
    return make(std::span<const VarId>(), expression_->offset());
}

}  // namespace vexa
