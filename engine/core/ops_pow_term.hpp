#pragma once
// The power of an expression of one term, followed product by product
// without multiplying.
//
// Let the base be b*T: a zero offset and one stored term T with the bias b.
// Each product of its power multiplies the expression so far by b*T. While
// every bias is finite, each item of such a product but one is zero (a
// finite bias times a zero offset) and skipped, so the expression so far is
// one term or a constant:
// - the term a*T^j gives T^(j+1) reduced with the bias a * b, or nothing
//   when that is zero; when no factor is left of T^(j+1) (spins paired off)
//   a * b becomes the constant, and when a variable meets its inverted
//   partner, 0.0 does;
// - the constant d gives T as stored with the bias b * d, or nothing when
//   that is zero.
// T^j reduced (j >= 2) holds each Binary variable of T once, each Spin
// variable once when j times its count in T is odd, and any other variable
// j times its count; only a linear InvertedBinary T stays itself, since two
// single factors reduce and a list of factors keeps every one. A product
// then costs one multiplication of biases, the tests for a fixed point or a
// cycle of two cost a few comparisons, and only the expressions handed out
// hold their factors.
//
// Once a bias is infinite, the next product leaves the term times the zero
// offset behind as a NaN term, and the products hold more and more terms:
// the product loop of ops_pow.cpp carries on from there.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/product_items.hpp"

namespace vexa {

// Where the product loop of a power stands: the products made, the
// expressions made by the last one and by the one before (read from the
// second product on), and the pairs of terms that the products after the
// first multiplied.
struct ProductRun {
    Expression current;
    Expression before;
    std::uint64_t made = 0;
    std::uint64_t pairs = 0;
};

class OneTermPower {
public:
    // Whether e is one term: a zero offset and one stored entry.
    static bool applies(const Expression& e);

    // e^n, n >= 2, for an e that applies and outlives this object. Reads the
    // types of the term's variables: VariableNotExisting when one has been
    // removed.
    OneTermPower(const Expression& e, std::uint64_t n);

    // Follows the n - 1 products as the product loop makes them, ending at a
    // fixed point or a cycle of two as it does, and gives the power; none
    // when a bias becomes infinite, and `run` then tells where the loop
    // carries on. Computation when a product would make a term of more than
    // PowerLimits::TERM_FACTORS factors, or more than PowerLimits::PRODUCTS
    // products remain to be made. Polls for cancellation.
    std::optional<Expression> follow();

    // The products followed, their expressions with keys in `form`; `base`
    // is e with keys in `form`.
    ProductRun run(const Expression& base, KeyForm form) const;

private:
    // An expression of the sequence: the constant `offset` (power 0), or
    // `offset` and the term T^power with `bias` (power 1: T as stored).
    struct State {
        double offset = 0.0;
        double bias = 0.0;
        std::uint64_t power = 0;
    };
    // A distinct variable of T and its count there.
    struct Factor {
        VarId id;
        Vtype vtype;
        std::uint64_t count;
    };
    enum class Store { Linear, Quadratic, HigherOrder };

    // The expression the next product makes of s.
    State product(const State& s) const;
    // The factors of T^j, and of each variable in it.
    std::uint64_t factors(std::uint64_t j) const;
    std::uint64_t count(const Factor& f, std::uint64_t j) const;
    // Whether two states made by products are the same expression bit for
    // bit; and whether s is the same as `other`, the state made by `made`
    // products (0: the base itself), s's expression kept in `made_s` when
    // it had to be made.
    bool same(const State& a, const State& b) const;
    bool same(const State& s, const State& other, std::uint64_t made, std::optional<Expression>& made_s) const;
    Expression expression(const State& s, KeyForm form) const;

    const Expression& e_;
    std::uint64_t n_;
    Store store_ = Store::Linear;
    double bias_ = 0.0;
    std::vector<VarId> ids_;  // T's ids, ascending
    std::vector<Factor> factors_;
    // T vanishes in a product with itself: it holds a variable and its
    // partner.
    bool vanishes_ = false;
    // What T^j reduced holds for j >= 2: variables held once, Spin variables
    // of odd count, and j times `growing_` other factors.
    std::uint64_t once_ = 0;
    std::uint64_t odd_spins_ = 0;
    std::uint64_t growing_ = 0;

    State current_;
    State before_;
    std::uint64_t made_ = 0;
    std::uint64_t pairs_ = 0;
};

}  // namespace vexa
