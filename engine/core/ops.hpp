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

#include <cstdint>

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
// more than 2^20 factors or all terms more than 2^32 (unless e is one term
// whose bias rounds to zero first), and when more than 2^20 products remain
// to be made; the products poll the cancellation hook (cancel.hpp). A failed
// or cancelled pow_assign leaves e unchanged.
void pow_assign(Expression& e, std::uint64_t n);
Expression pow(const Expression& e, std::uint64_t n);
// VariableNotExisting for a removed variable, for every n.
Expression pow(const VarRef& v, std::uint64_t n);

// ---- Inversion ------------------------------------------------------------

// The InvertedBinary partner of a Binary variable (made on first use), or the
// Binary variable an InvertedBinary one inverts. See ArcEnv::invert.
VarRef operator~(const VarRef& v);

}  // namespace vexa
