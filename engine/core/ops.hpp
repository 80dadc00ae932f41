#pragma once
// The operator algebra of expressions, variables and numbers.
//
// Numbers are doubles; callers holding an unsigned 64-bit integer convert it
// to the nearest double first. An operation with two expression or variable
// operands first checks that they share one environment (else
// DifferentEnvironments), then that variable operands still exist (else
// VariableNotExisting; the left one first). Every check comes before the
// first change, so a failed in-place operation leaves its target unchanged.
// Operations with numbers never fail.
//
// Products reduce by variable type as they form: a Binary or InvertedBinary
// variable times itself is the variable, a Spin variable times itself is 1, a
// variable times its inverted partner is 0, Integer and Real variables form
// squares and higher powers.
//
// Results hold the environment handle of the expression operand (for a
// variable on the left, of that variable). An expression taken by value is
// consumed: pass an rvalue to avoid the copy. Each operation takes the
// environment's read side at most a few times, never once per term.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/expression.hpp"

namespace vexa {

// ---- Addition and subtraction ------------------------------------------

// offset = n + offset; offset = offset - n.
void add_assign(Expression& e, double n);
void sub_assign(Expression& e, double n);
// Adds r's offset, its linear terms (zero ones skipped), and its quadratic
// and higher-order stores (copied whole when e has none; else the quadratic
// pairs whose bias is not zero and every higher-order entry). Nothing is
// cleaned: sums that reach 0.0 stay as entries.
void add_assign(Expression& e, const Expression& r);
void add_assign(Expression& e, Expression&& r);
// e + (-r).
void sub_assign(Expression& e, const Expression& r);
void sub_assign(Expression& e, Expression&& r);
// The linear term (v, 1.0) or (v, -1.0).
void add_assign(Expression& e, const VarRef& v);
void sub_assign(Expression& e, const VarRef& v);

// Flips the sign of the offset and of every bias; zero entries stay (-0.0).
Expression operator-(Expression e);
Expression operator-(const VarRef& v);

Expression operator+(Expression e, double n);
Expression operator+(double n, Expression e);
Expression operator-(Expression e, double n);
Expression operator-(double n, Expression e);
Expression operator+(Expression e, const Expression& r);
Expression operator-(Expression e, const Expression& r);
Expression operator+(Expression e, const VarRef& v);
Expression operator+(const VarRef& v, Expression e);
Expression operator-(Expression e, const VarRef& v);
// -e + v.
Expression operator-(const VarRef& v, Expression e);
Expression operator+(const VarRef& v, double n);
Expression operator-(const VarRef& v, double n);
// (a, 1.0) then (b, +-1.0): x + x is 2x, x - x keeps (x, 0.0).
Expression operator+(const VarRef& a, const VarRef& b);
Expression operator-(const VarRef& a, const VarRef& b);

// ---- Running sums ---------------------------------------------------------

// Many additions into one expression, each as its one-at-a-time form would
// make it: `add` as add_assign, `add_linear` and `add_quadratic` as the
// stores' own adding of a term (a zero bias skipped; the quadratic store
// attached by the first term that is not skipped). The offset and the
// higher-order store change at once. Linear terms and quadratic pairs wait
// and go into their stores in merges of many, each variable's and each
// pair's terms summed in the order they came: adding a small expression then
// costs that expression, not a share of the target's stores. An expression
// at least as large as the target and what waits goes in at once, after
// what waits: its merge then costs about its own size, and its terms are not
// copied to wait. Call `flush` before the target's linear or quadratic store
// is read or changed other than through the sum.
class ExpressionSum {
public:
    explicit ExpressionSum(Expression& target) : target_(target) {}
    ExpressionSum(const ExpressionSum&) = delete;
    ExpressionSum& operator=(const ExpressionSum&) = delete;

    void add_linear(VarId id, double bias) {
        if (is_zero_bias(bias)) return;
        linear_.push_back({id, bias});
        if (linear_.size() >= linear_limit_) flush_linear();
    }
    void add_quadratic(VarId i, VarId j, double bias) {
        if (is_zero_bias(bias)) return;
        pairs_.push_back({PairTerm::key_of(i, j), bias});
        if (pairs_.size() >= pairs_limit_) flush_quadratic();
    }
    // add_assign(target, e): DifferentEnvironments as there, once what
    // waited has gone in.
    void add(const Expression& e);
    void add(Expression&& e);
    // add_assign(target, e * scale) for the expression `offset` plus the
    // linear `terms` (of the target's environment), without making it.
    void add_scaled(std::span<const OneVarTerm> terms, double offset, double scale);
    // Room for `count` linear terms to wait before the first merge; a caller
    // that knows about how many will come saves the growing.
    void reserve_linear(std::size_t count) { linear_.reserve(std::min(count, linear_limit_)); }

    void flush() {
        flush_linear();
        flush_quadratic();
    }

private:
    // Whether add_assign's adding of e's terms can wait (else it runs now):
    // it could, and e is smaller than the target and what waits.
    bool can_wait(const Expression& e) const;
    void add_waiting(const Expression& e);
    template <class E>
    void add_any(E&& e);
    void flush_linear();
    void flush_quadratic();
    // The limits follow the sizes of the target's stores.
    void set_limits();

    Expression& target_;
    std::vector<OneVarTerm> linear_;
    std::vector<PairTerm> pairs_;
    // What waits is merged once it reaches the size of the store it goes
    // into (and at least a floor), which keeps merging linear overall.
    std::size_t linear_limit_ = BATCH_FLOOR;
    std::size_t pairs_limit_ = BATCH_FLOOR;

    static constexpr std::size_t BATCH_FLOOR = std::size_t{1} << 16;
};

// ---- Products -----------------------------------------------------------

// offset *= n; zero (0.0 or -0.0) empties every store (present ones stay
// present), anything else multiplies every bias.
void mul_assign(Expression& e, double n);
void mul_assign(Expression& e, const Expression& r);
void mul_assign(Expression& e, const VarRef& v);

// The product of two expressions in a's environment; a is only read.
Expression multiply(const Expression& a, const Expression& b);
// The product of an expression and a variable in e's environment.
Expression multiply(const Expression& e, const VarRef& v);

Expression operator*(Expression e, double n);
Expression operator*(double n, Expression e);
Expression operator*(const Expression& a, const Expression& b);
Expression operator*(const Expression& e, const VarRef& v);
Expression operator*(const VarRef& v, const Expression& e);
// The expression of v times n.
Expression operator*(const VarRef& v, double n);
Expression operator*(double n, const VarRef& v);
Expression operator*(const VarRef& a, const VarRef& b);

// ---- Powers -------------------------------------------------------------

// n = 0: the constant 1.0 (stores dropped, environment kept); n = 1: e;
// otherwise n - 1 products with a copy of e. An expression that is exactly one
// variable, and a variable, get the same result at once; so does a product
// sequence that gives back, bit for bit, the expression of one or two
// products earlier (a fixed point or a cycle of two). Computation, before
// the first product, when the bounds of ops_pow_estimate.hpp let a term hold
// more than 2^20 factors or all terms more than 2^32 (a base of one term
// and no constant is followed product by product instead, up to a bias that
// overflows, and refused when a product would make a term of more than 2^20
// factors: ops_pow_term.hpp), when more than 2^20 products remain to be
// made, and when the products after the first would multiply more than 2^24
// pairs of terms in all; the products poll the cancellation hook
// (cancel.hpp). A failed or cancelled pow_assign leaves e unchanged.
void pow_assign(Expression& e, std::uint64_t n);
Expression pow(const Expression& e, std::uint64_t n);
// VariableNotExisting for a removed variable, for every n.
Expression pow(const VarRef& v, std::uint64_t n);

// ---- Inversion ------------------------------------------------------------

// The InvertedBinary partner of a Binary variable (made on first use), or the
// Binary variable an InvertedBinary one inverts. See ArcEnv::invert.
VarRef operator~(const VarRef& v);

}  // namespace vexa
