#pragma once
// Expression: a polynomial over the variables of one environment, a constant
// offset plus linear, quadratic and higher-order terms.
//
// The linear store is always there; the quadratic and higher-order stores
// may be absent, which reads like empty for every access except `eq`. Stores
// may hold entries whose bias is zero (see linear.hpp); the variable walks
// count them, the item walk skips them. Every variable id in the stores
// should be an id of `env`; the expression does not check it, the operations
// that build expressions see to it.
//
// A copy shares the environment handle (one more share). Operations that read
// variable records take the environment's read side once per call.
//
// The operator algebra lives in ops.hpp; evaluation, substitution and
// separation in their own headers.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/core/higher_order.hpp"
#include "engine/core/linear.hpp"
#include "engine/core/quadratic.hpp"

namespace vexa {

class Expression {
public:
    // An expression without terms in `env`.
    explicit Expression(ArcEnv env, double offset = 0.0) : env_(std::move(env)), offset_(offset) {}

    // A constant in a fresh environment (which takes the next environment id).
    static Expression constant(double value);
    // The unsigned integer rounded to the nearest double, as a constant.
    static Expression from_unsigned(std::uint64_t value) { return constant(static_cast<double>(value)); }
    // A store turned into an expression of a fresh environment.
    static Expression from_linear(Linear linear);
    static Expression from_quadratic(Quadratic quadratic);
    static Expression from_higher_order(HigherOrder higher_order);
    // The linear term (v, 1.0) in v's environment, whatever v's type. A
    // removed variable is an internal fault.
    static Expression from_var(const VarRef& var);
    // The n-by-n row-major matrix `values` as a quadratic form over ids 0 to
    // n - 1 of `env` (unchecked): diagonal cells become linear terms, the sum
    // of the two cells of each pair i < j a quadratic term when it is not
    // zero. The quadratic store is present even when empty. Fewer than n * n
    // values is an internal fault.
    static Expression from_dense_quadratic(std::span<const double> values, std::size_t n, std::optional<double> offset,
                                           ArcEnv env);

    const ArcEnv& env() const noexcept { return env_; }
    // Replaces the environment handle; ids stay as they are.
    void set_env(ArcEnv env) noexcept { env_ = std::move(env); }
    // The environment id (read side, once).
    EnvId env_id() const { return env_.id(); }

    double offset() const noexcept { return offset_; }
    void set_offset(double offset) noexcept { offset_ = offset; }

    const Linear& linear() const noexcept { return linear_; }
    Linear& linear_mut() noexcept { return linear_; }
    const std::optional<Quadratic>& quadratic() const noexcept { return higher_ ? higher_->quadratic : NO_QUADRATIC; }
    // The mutable slots make room for the stores on first use: test the
    // const accessors first where a store may well be absent.
    std::optional<Quadratic>& quadratic_mut() { return higher().quadratic; }
    // The quadratic store, attached empty when absent.
    Quadratic& ensure_quadratic();
    const std::optional<HigherOrder>& higher_order() const noexcept {
        return higher_ ? higher_->higher_order : NO_HIGHER_ORDER;
    }
    std::optional<HigherOrder>& higher_order_mut() { return higher().higher_order; }
    HigherOrder& ensure_higher_order();

    // Biases; DEFAULT_BIAS for a term not held or a store that is absent.
    double linear(VarId id) const { return linear_.get(id); }
    double quadratic(VarId i, VarId j) const { return quadratic() ? quadratic()->get(i, j) : DEFAULT_BIAS; }
    double higher_order(std::span<const VarId> ids) const {
        return higher_order() ? higher_order()->get(ids) : DEFAULT_BIAS;
    }

    // A quadratic store is present and holds a pair (whatever its bias).
    bool has_quadratic() const noexcept { return quadratic() && quadratic()->has_pairs(); }
    // A higher-order store is present and holds a non-zero bias (NaN counts).
    bool has_higher_order() const { return higher_order() && !higher_order()->is_zero(); }
    // The higher-order store's degree when has_higher_order, else 2 when
    // has_quadratic, else 1 when the linear store holds an entry, else 0.
    std::size_t degree() const;
    bool is_constant() const { return degree() == 0; }

    // The distinct variables, InvertedBinary ones left out: the linear ids
    // ascending, then those first met in the quadratic pairs (row, then
    // neighbour), then those first met in the higher-order terms. Zero-bias
    // entries count. An id that is not in the environment is an internal
    // fault.
    std::vector<VarId> var_ids() const;
    // var_ids with `env`, this expression's environment, already read.
    std::vector<VarId> var_ids_in(const Environment& env) const;
    std::vector<VarRef> vars() const;
    std::size_t num_vars() const { return var_ids().size(); }
    // Whether `var_ids` holds var's id (var's environment is not compared).
    bool contains(const VarRef& var) const;
    // Whether a term holds `id`, whatever its variable's type; zero-bias
    // entries count.
    bool holds(VarId id) const;
    // The distinct types of `vars`, in first-seen order.
    std::vector<Vtype> vtypes() const;

    // Calls fn(ids, bias) for every term whose bias is not zero (NaN is not
    // zero): linear terms by id, quadratic pairs by row then neighbour (the
    // smaller id first, a square as the same id twice), higher-order terms in
    // their store's order with ascending ids, and last the offset with no
    // ids when it is not zero.
    template <class Fn>
    void for_each_item(Fn&& fn) const;

    // Identity: the same environment id, equal offsets, the same number of
    // variables, linear stores equal entry by entry, and quadratic and
    // higher-order stores both absent or both present and equal.
    bool eq(const Expression& other) const;
    // Bit-for-bit sameness: one environment handle, offsets with the same
    // bits, and stores equally present and identical entry by entry.
    bool identical(const Expression& other) const;
    // One-sided content test by variable name: the environments pass
    // ArcEnv::equal_contents, and every item of this has its counterpart, by
    // names, with an equal bias in `other` (ContentComparison).
    bool equal_contents(const Expression& other) const;

    // A copy holding `env` instead; ids are kept and not checked against it.
    Expression deep_clone(ArcEnv env) const;
    // Copies of all expressions in one new environment (a deep copy of the
    // first one's). DifferentEnvironments when any belongs to another
    // environment than the first.
    static std::vector<Expression> deep_clone_many(std::span<const Expression* const> expressions);

    // "Expression { envidx: 7, offset: 2.5, linear: Linear { biases: [] },
    // quadratic: None, higher_order: None, num_vars: 0 }".
    std::string debug() const;

private:
    // The quadratic and higher-order stores sit behind one pointer, made on
    // first need: most expressions are linear, and a small linear one then
    // fits the object itself (a single-term expression with its shared block
    // and its Python object stays within two cache lines).
    struct Higher {
        std::optional<Quadratic> quadratic;
        std::optional<HigherOrder> higher_order;
    };
    // A deep-copying owner of the Higher part.
    class HigherBox {
    public:
        HigherBox() noexcept = default;
        HigherBox(const HigherBox& other) : held_(other.held_ ? std::make_unique<Higher>(*other.held_) : nullptr) {}
        HigherBox(HigherBox&&) noexcept = default;
        HigherBox& operator=(const HigherBox& other) {
            if (this != &other) held_ = other.held_ ? std::make_unique<Higher>(*other.held_) : nullptr;
            return *this;
        }
        HigherBox& operator=(HigherBox&&) noexcept = default;

        explicit operator bool() const noexcept { return static_cast<bool>(held_); }
        Higher* operator->() const noexcept { return held_.get(); }
        Higher& ensure() {
            if (!held_) held_ = std::make_unique<Higher>();
            return *held_;
        }

    private:
        std::unique_ptr<Higher> held_;
    };

    Higher& higher() { return higher_.ensure(); }

    static inline const std::optional<Quadratic> NO_QUADRATIC;
    static inline const std::optional<HigherOrder> NO_HIGHER_ORDER;

    ArcEnv env_;
    double offset_ = 0.0;
    Linear linear_;
    HigherBox higher_;
};

// A single-term expression holds its term inline: no allocation beyond the
// block that shares it.
static_assert(sizeof(Expression) <= 48);

// One term of the item walk, its variables as references sharing the
// expression's environment.
struct ExpressionItem {
    std::vector<VarRef> vars;
    double bias = 0.0;
};

// The item walk in steps (see Expression::for_each_item), for callers that
// hand items out one at a time. The expression must not change while a walk
// is in progress. A finished part keeps answering nothing.
class ExpressionItems {
public:
    explicit ExpressionItems(const Expression& expression) : expression_(&expression) {}

    std::optional<ExpressionItem> next_linear();
    std::optional<ExpressionItem> next_quadratic();
    std::optional<ExpressionItem> next_higher_order();
    // The whole walk: the three parts, then the offset item.
    std::optional<ExpressionItem> next();

private:
    ExpressionItem make(std::span<const VarId> ids, double bias) const;

    const Expression* expression_;
    Linear::List::Cursor linear_;
    Quadratic::List::Cursor quadratic_;
    std::size_t higher_order_ = 0;
    bool offset_done_ = false;
};

template <class Fn>
void Expression::for_each_item(Fn&& fn) const {
    const std::optional<Quadratic>& quadratic_ = quadratic();
    const std::optional<HigherOrder>& higher_order_ = higher_order();
    for (const OneVarTerm& t : linear_)
        if (!is_zero_bias(t.bias)) fn(std::span<const VarId>(&t.idx, 1), t.bias);
    if (quadratic_) {
        for (const PairTerm& t : *quadratic_) {
            if (is_zero_bias(t.bias)) continue;
            const VarId pair[2] = {t.row(), t.col()};
            fn(std::span<const VarId>(pair, 2), t.bias);
        }
    }
    if (higher_order_) {
        higher_order_->for_each([&fn](std::span<const VarId> ids, double bias) {
            if (!is_zero_bias(bias)) fn(ids, bias);
        });
    }
    if (!is_zero_bias(offset_)) fn(std::span<const VarId>(), offset_);
}

}  // namespace vexa
