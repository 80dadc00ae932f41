#include "engine/core/ops_pow_estimate.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/product_items.hpp"
#include "engine/error/error.hpp"

namespace vexa {

void too_many_factors(std::uint64_t n) {
    throw VexaModelError(ErrorKind::Computation, "power " + std::to_string(n) + " has too many factors for one term");
}

void too_many_factors_in_all(std::uint64_t n) {
    throw VexaModelError(ErrorKind::Computation, "power " + std::to_string(n) + " has too many factors in all");
}

void too_many_products(std::uint64_t n) {
    throw VexaModelError(ErrorKind::Computation, "power " + std::to_string(n) + " needs too many products");
}

namespace {

constexpr std::uint64_t SATURATED = PowerEstimate::SATURATED;

// Sums, products and differences of bounds, saturating.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? SATURATED : sum;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? SATURATED : product;
}

// a - b, at least 0; a saturated bound stays saturated.
std::uint64_t minus(std::uint64_t a, std::uint64_t b) {
    if (a == SATURATED) return SATURATED;
    return a <= b ? 0 : a - b;
}

// The binomial coefficient C(a, b), saturating; a saturated `a` stands for a
// number past 64 bits.
std::uint64_t binomial(std::uint64_t a, std::uint64_t b) {
    if (b > a) return 0;
    b = std::min(b, a - b);
    if (b == 0) return 1;
    if (a == SATURATED) return SATURATED;
    // C(a - b + i, i) for i = 1 to b: each step exact in 128 bits, since the
    // coefficient so far is below 2^64. It at least doubles every step
    // (a - b >= b), so the loop saturates within 64 steps or ends.
    unsigned __int128 c = 1;
    for (std::uint64_t i = 1; i <= b; ++i) {
        c = c * (a - b + i) / i;
        if (c >= SATURATED) return SATURATED;
    }
    return static_cast<std::uint64_t>(c);
}

// Calls fn with the ascending ids of every term of e, zero entries included.
template <class Fn>
void for_each_term(const Expression& e, Fn&& fn) {
    for (const OneVarTerm& t : e.linear()) {
        const VarId id[1] = {t.idx};
        fn(std::span<const VarId>(id));
    }
    if (e.quadratic()) {
        for (const PairTerm& t : *e.quadratic()) {
            const VarId ids[2] = {t.row(), t.col()};
            fn(std::span<const VarId>(ids));
        }
    }
    if (e.higher_order()) e.higher_order()->for_each([&fn](std::span<const VarId> ids, double) { fn(ids); });
}

// The InvertedBinary variables that every term of a pick holds at most
// once: each is a linear term of e, no other term holds it, and every other
// term that combines holds its partner, with which it vanishes. Ascending.
template <class Combines>
std::vector<VarId> inverted_held_once(const Expression& e, const VarInfoTable& info, Combines&& combines) {
    std::vector<VarId> alone;
    for (const OneVarTerm& t : e.linear())
        if (info[t.idx].vtype == Vtype::InvertedBinary && info[t.idx].has_partner) alone.push_back(t.idx);
    if (alone.empty()) return alone;
    // The distinct ids of every term that combines, once per term.
    std::uint64_t combining = 0;
    std::vector<VarId> held;
    for_each_term(e, [&](std::span<const VarId> ids) {
        if (!combines(ids)) return;
        ++combining;
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (k == 0 || ids[k] != ids[k - 1]) held.push_back(ids[k]);
    });
    std::sort(held.begin(), held.end());
    auto terms_holding = [&held](VarId id) {
        const auto [first, last] = std::equal_range(held.begin(), held.end(), id);
        return static_cast<std::uint64_t>(last - first);
    };
    std::vector<VarId> once;
    for (VarId id : alone)
        if (terms_holding(id) == 1 && terms_holding(info[id].partner) + 1 == combining) once.push_back(id);
    std::sort(once.begin(), once.end());
    return once;
}

}  // namespace

PowerBounds PowerBounds::rough(const Expression& e) {
    PowerBounds b;
    for_each_term(e, [&b](std::span<const VarId> ids) {
        b.own_factors_ = plus(b.own_factors_, ids.size());
        b.own_longest_ = std::max<std::uint64_t>(b.own_longest_, ids.size());
    });
    b.terms_ = stored_terms(e);
    b.longest_ = b.own_longest_;
    b.growing_ = b.own_longest_;
    return b;
}

PowerBounds PowerBounds::typed(const Expression& e) {
    std::optional<VarInfoTable> info;
    {
        std::vector<VarId> ids;
        collect_ids(e, KeyForm::Ids, ids);
        const auto env = e.env().read();
        info.emplace(*env, std::move(ids));
    }
    // A term holding a variable and its partner combines with no other.
    auto combines = [&info](std::span<const VarId> ids) {
        for (VarId id : ids) {
            const VarInfo& var = (*info)[id];
            if (var.has_partner && std::binary_search(ids.begin(), ids.end(), var.partner)) return false;
        }
        return true;
    };
    const std::vector<VarId> once = inverted_held_once(e, *info, combines);
    PowerBounds b;
    b.typed_ = true;
    std::vector<VarId> bounded;
    // (id, exponent in one term) of the other variables.
    std::vector<std::pair<VarId, std::uint64_t>> exponents;
    for_each_term(e, [&](std::span<const VarId> ids) {
        b.own_factors_ = plus(b.own_factors_, ids.size());
        b.own_longest_ = std::max<std::uint64_t>(b.own_longest_, ids.size());
        if (!combines(ids)) return;
        ++b.terms_;
        b.longest_ = std::max<std::uint64_t>(b.longest_, ids.size());
        std::uint64_t growing = 0;
        for (std::size_t k = 0; k < ids.size();) {
            std::size_t end = k + 1;
            while (end < ids.size() && ids[end] == ids[k]) ++end;
            const Vtype vtype = (*info)[ids[k]].vtype;
            if (vtype == Vtype::Binary || vtype == Vtype::Spin ||
                std::binary_search(once.begin(), once.end(), ids[k])) {
                bounded.push_back(ids[k]);
            } else {
                growing += end - k;
                exponents.emplace_back(ids[k], end - k);
            }
            k = end;
        }
        b.growing_ = std::max(b.growing_, growing);
    });
    std::sort(bounded.begin(), bounded.end());
    b.bounded_vars_ = static_cast<std::uint64_t>(std::unique(bounded.begin(), bounded.end()) - bounded.begin());
    // The last of each id's exponents, sorted, is its highest.
    std::sort(exponents.begin(), exponents.end());
    for (std::size_t k = 0; k < exponents.size(); ++k)
        if (k + 1 == exponents.size() || exponents[k + 1].first != exponents[k].first)
            b.exponents_.push_back(exponents[k].second);
    return b;
}

std::uint64_t PowerBounds::picked_longest(std::uint64_t n) const {
    // A pick of j terms holds at most j times the longest one's factors, and
    // at most the variables held once (Binary, Spin, some InvertedBinary)
    // once each plus j times the most other factors of one term.
    return std::min(times(n, longest_), plus(bounded_vars_, times(n, growing_)));
}

std::uint64_t PowerBounds::longest_term(std::uint64_t n) const {
    return terms_ == 0 ? own_longest_ : std::max(own_longest_, picked_longest(n));
}

PowerEstimate PowerBounds::power(std::uint64_t n) const {
    PowerEstimate estimate{longest_term(n), own_factors_};
    if (terms_ == 0) return estimate;
    const std::uint64_t longest = picked_longest(n);
    // With t terms, the picks of j terms number C(j + t - 1, j). Summed over
    // j = 2..n: C(n + t, t) - 1 - t; weighted by j: t * C(n + t, t + 1) - t.
    const std::uint64_t t = terms_;
    const std::uint64_t picks = minus(binomial(plus(n, t), t), plus(1, t));
    const std::uint64_t weighted = minus(times(t, binomial(plus(n, t), plus(t, 1))), t);
    std::uint64_t picked_factors =
        std::min(times(longest_, weighted), plus(times(bounded_vars_, picks), times(growing_, weighted)));
    if (typed_) {
        // Each variable held once present or not, each other variable
        // with an exponent from 0 to n times its highest one.
        std::uint64_t combinations = bounded_vars_ < 64 ? std::uint64_t{1} << bounded_vars_ : SATURATED;
        for (std::size_t k = 0; k < exponents_.size() && combinations != SATURATED; ++k)
            combinations = times(combinations, plus(times(n, exponents_[k]), 1));
        picked_factors = std::min(picked_factors, times(combinations, longest));
    }
    estimate.all_factors = plus(own_factors_, picked_factors);
    return estimate;
}

}  // namespace vexa
