#pragma once
// The limits a power is held to, and bounds on what a power of an expression
// can hold, found before any product is made.
//
// Each term of e^n comes from picking n items of e with repetition, an item
// being a term of e or its constant. A pick of one term and n - 1 constants
// gives that term as it stands; a pick of two or more terms gives their
// factors reduced (every reduction of a product only drops factors or ends
// the term), and counts once however the products group it. So the terms of
// e^n are at most e's own terms plus the picks of two or more terms; and a
// reduced term holds a Binary or Spin variable at most once and any other
// variable (InvertedBinary too: a factor list keeps every occurrence) at
// most n times its highest exponent in e, which bounds the number of
// distinct terms as well. A term of e that holds a variable and its inverted
// partner vanishes in every pick with another term. An InvertedBinary
// variable that is a linear term of e, when every other term of e holds its
// partner or vanishes so, only ever meets itself as two single factors,
// which reduce to one (~x * ~x is ~x): it too is held at most once.
//
// The bounds count zero-bias entries as terms. They hold for the powers that
// `pow` computes, which make n - 1 products with e.

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/core/expression.hpp"

namespace vexa {

// The most factors one term of a power may hold, the most factors all its
// terms may hold together, the most products a power makes, and the most
// pairs of terms its products after the first multiply in all: limits that
// keep a typo such as n ** 10**9 from asking for gigabytes or hours. The
// first two are judged before the first product (for a base of one term, as
// its products are followed, see ops_pow_term.hpp). The last two bound, to
// some seconds of work, a power whose products do not settle soon: a sum of
// many binaries to a high power settles only once its biases overflow. The
// first product is what `e * e` costs, so a square is never cut short.
struct PowerLimits {
    static constexpr std::uint64_t TERM_FACTORS = std::uint64_t{1} << 20;
    static constexpr std::uint64_t FACTORS = std::uint64_t{1} << 32;
    static constexpr std::uint64_t PRODUCTS = std::uint64_t{1} << 20;
    static constexpr std::uint64_t TERM_PAIRS = std::uint64_t{1} << 24;
};

// Computation errors of the power n: a term past TERM_FACTORS, all terms
// past FACTORS, products past PRODUCTS or TERM_PAIRS.
[[noreturn]] void too_many_factors(std::uint64_t n);
[[noreturn]] void too_many_factors_in_all(std::uint64_t n);
[[noreturn]] void too_many_products(std::uint64_t n);

// The entries of e's stores, zero ones included; the offset is none.
inline std::uint64_t stored_terms(const Expression& e) {
    return std::uint64_t{e.linear().size()} + (e.quadratic() ? e.quadratic()->size() : 0) +
           (e.higher_order() ? e.higher_order()->size() : 0);
}

struct PowerEstimate {
    // The most factors one term of the power can hold.
    std::uint64_t longest_term = 0;
    // The most factors all its terms together can hold.
    std::uint64_t all_factors = 0;

    // What a bound that does not fit in 64 bits reads.
    static constexpr std::uint64_t SATURATED = std::numeric_limits<std::uint64_t>::max();
};

// What the bounds read of a base, once; the bounds of each power then cost
// no more than a pass over a few counts.
class PowerBounds {
public:
    // From the number and sizes of e's terms alone, reading nothing of the
    // environment; never below `typed`.
    static PowerBounds rough(const Expression& e);
    // From e's terms and the types of their variables (read under the
    // environment's read side). VariableNotExisting when a term holds a
    // removed variable.
    static PowerBounds typed(const Expression& e);

    // The bounds for e^n, n >= 2.
    PowerEstimate power(std::uint64_t n) const;
    std::uint64_t longest_term(std::uint64_t n) const;

private:
    // The most factors of a pick of n of the terms that combine.
    std::uint64_t picked_longest(std::uint64_t n) const;

    // The factors of e's own terms in all, and of the longest.
    std::uint64_t own_factors_ = 0;
    std::uint64_t own_longest_ = 0;
    // The terms that can combine with others in a pick: their number, the
    // most factors of one, the most factors of one that are not held at most
    // once, and the distinct variables among them that are.
    std::uint64_t terms_ = 0;
    std::uint64_t longest_ = 0;
    std::uint64_t growing_ = 0;
    std::uint64_t bounded_vars_ = 0;
    // Typed only: the highest exponent in one of them of each other
    // variable. The distinct reduced terms of the picks then number at
    // most 2^bounded_vars_ times the product of (n * exponent + 1).
    std::vector<std::uint64_t> exponents_;
    bool typed_ = false;
};

}  // namespace vexa
