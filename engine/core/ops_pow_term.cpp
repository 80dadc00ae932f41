#include "engine/core/ops_pow_term.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>
#include <utility>

#include "engine/core/cancel.hpp"
#include "engine/core/ops_pow_estimate.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

bool OneTermPower::applies(const Expression& e) { return is_zero_bias(e.offset()) && stored_terms(e) == 1; }

OneTermPower::OneTermPower(const Expression& e, std::uint64_t n) : e_(e), n_(n) {
    if (e.linear().size() == 1) {
        const OneVarTerm& t = *e.linear().begin();
        ids_ = {t.idx};
        bias_ = t.bias;
    } else if (e.quadratic() && e.quadratic()->size() == 1) {
        const PairTerm& t = *e.quadratic()->begin();
        store_ = Store::Quadratic;
        ids_ = {t.row(), t.col()};
        bias_ = t.bias;
    } else {
        store_ = Store::HigherOrder;
        const std::span<const VarId> ids = e.higher_order()->ids(0);
        ids_.assign(ids.begin(), ids.end());
        bias_ = e.higher_order()->bias(0);
    }
    std::optional<VarInfoTable> info;
    {
        const auto env = e.env().read();
        info.emplace(*env, ids_);
    }
    for (std::size_t k = 0; k < ids_.size();) {
        std::size_t end = k + 1;
        while (end < ids_.size() && ids_[end] == ids_[k]) ++end;
        const VarInfo& var = (*info)[ids_[k]];
        if (var.has_partner && std::binary_search(ids_.begin(), ids_.end(), var.partner)) vanishes_ = true;
        const std::uint64_t count = end - k;
        factors_.push_back({ids_[k], var.vtype, count});
        switch (var.vtype) {
        case Vtype::Binary: ++once_; break;
        case Vtype::Spin: odd_spins_ += count % 2; break;
        case Vtype::InvertedBinary:
            if (store_ == Store::Linear)
                ++once_;
            else
                growing_ += count;
            break;
        case Vtype::Integer:
        case Vtype::Real: growing_ += count; break;
        }
        k = end;
    }
    current_ = State{e.offset(), bias_, 1};
}

// No product follows past PowerLimits::PRODUCTS, so j is at most that plus
// one and j times a count of factors held in memory fits in 64 bits.
std::uint64_t OneTermPower::count(const Factor& f, std::uint64_t j) const {
    check(j <= PowerLimits::PRODUCTS + 1, "a one-term power followed too far");
    if (j == 1) return f.count;
    switch (f.vtype) {
    case Vtype::Binary: return 1;
    case Vtype::Spin: return j % 2 == 1 && f.count % 2 == 1 ? 1 : 0;
    case Vtype::InvertedBinary:
        if (store_ == Store::Linear) return 1;
        break;
    case Vtype::Integer:
    case Vtype::Real: break;
    }
    return j * f.count;
}

std::uint64_t OneTermPower::factors(std::uint64_t j) const {
    check(j <= PowerLimits::PRODUCTS + 1, "a one-term power followed too far");
    if (j == 1) return ids_.size();
    return once_ + (j % 2 == 1 ? odd_spins_ : 0) + j * growing_;
}

OneTermPower::State OneTermPower::product(const State& s) const {
    // The items in the order the product makes them: the two offsets
    // multiplied, the zero ones, then the one that counts.
    const double offset = 0.0 + s.offset * e_.offset();
    if (s.power == 0) {
        const double bias = bias_ * s.offset;
        return is_zero_bias(bias) ? State{offset, 0.0, 0} : State{offset, bias, 1};
    }
    const double bias = s.bias * bias_;
    if (vanishes_) return State{offset + 0.0, 0.0, 0};
    if (factors(s.power + 1) == 0) return State{offset + bias, 0.0, 0};
    if (is_zero_bias(bias)) return State{offset, 0.0, 0};
    return State{offset, bias, s.power + 1};
}

bool OneTermPower::same(const State& a, const State& b) const {
    if (!same_bits(a.offset, b.offset) || (a.power == 0) != (b.power == 0)) return false;
    if (a.power == 0) return true;
    if (!same_bits(a.bias, b.bias)) return false;
    if (a.power == b.power) return true;
    // T as stored follows a constant only when T^2 has no factors left, and
    // then no power of T past the first is ever made.
    check(a.power != 1 && b.power != 1, "a one-term power met T as stored and a higher power of it");
    return growing_ == 0 && (odd_spins_ == 0 || a.power % 2 == b.power % 2);
}

bool OneTermPower::same(const State& s, const State& other, std::uint64_t made,
                        std::optional<Expression>& made_s) const {
    if (made != 0) return same(s, other);
    // The base holds a term; a constant or another bias is not it. Else the
    // expression decides, as the base may hold empty stores that no product
    // makes.
    if (s.power == 0 || !same_bits(s.offset, e_.offset()) || !same_bits(s.bias, bias_)) return false;
    if (!made_s) made_s = expression(s, KeyForm::Ids);
    return made_s->identical(e_);
}

std::optional<Expression> OneTermPower::follow() {
    const std::uint64_t products = n_ - 1;
    // Every item but one is a finite bias times a zero offset only while
    // the biases are finite.
    if (!std::isfinite(bias_)) return std::nullopt;
    CancellationPoll poll;
    // The expressions of `next` and `current_`, once made.
    std::optional<Expression> made_next;
    std::optional<Expression> made_current;
    auto power = [this](const State& s, std::optional<Expression>& made) {
        return made ? std::move(*made) : expression(s, KeyForm::Ids);
    };
    for (std::uint64_t k = made_ + 1; k <= products; ++k) {
        if (k > PowerLimits::PRODUCTS) too_many_products(n_);
        const State next = product(current_);
        if (!std::isfinite(next.offset) || !std::isfinite(next.bias)) return std::nullopt;
        if (next.power != 0 && factors(next.power) > PowerLimits::TERM_FACTORS) too_many_factors(n_);
        poll.step();
        // The terms the loop would multiply with the base's one term.
        if (k > 1 && (current_.power != 0 || !is_zero_bias(current_.offset))) ++pairs_;
        // The loop's tests, in its order: a fixed point, then a cycle of two,
        // from which products k + 1, k + 2, ... alternate between the
        // expressions of products k - 1 and k.
        made_next.reset();
        if (same(next, current_, made_, made_next)) return power(next, made_next);
        if (k >= 2 && same(next, before_, made_ - 1, made_next))
            return (products - k) % 2 == 0 ? power(next, made_next) : power(current_, made_current);
        before_ = current_;
        current_ = next;
        made_current = std::move(made_next);
        made_ = k;
    }
    check(made_ != 0, "a one-term power made no product");
    return power(current_, made_current);
}

ProductRun OneTermPower::run(const Expression& base, KeyForm form) const {
    auto made_by = [&](const State& s, std::uint64_t products) { return products == 0 ? base : expression(s, form); };
    ProductRun run{made_by(current_, made_), made_ == 0 ? Expression(e_.env()) : made_by(before_, made_ - 1)};
    run.made = made_;
    run.pairs = pairs_;
    return run;
}

// As a product makes it: the offset, then the one item through the sink.
Expression OneTermPower::expression(const State& s, KeyForm form) const {
    Expression result(e_.env(), s.offset);
    if (s.power == 0) return result;
    ItemSink sink(result, form);
    // Ids ascending, one a factor; a key in run form when it goes into the
    // higher-order store so.
    std::vector<VarId> ids;
    std::vector<VarId> runs;
    for (const Factor& f : factors_) {
        const std::uint64_t c = count(f, s.power);
        if (c == 0) continue;
        ids.insert(ids.end(), checked_cast<std::size_t>(c), f.id);
        runs.push_back(f.id);
        runs.push_back(checked_cast<VarId>(c));
    }
    const bool as_stored = s.power == 1;
    if (as_stored ? store_ == Store::Linear : ids.size() == 1) {
        sink.linear(ids[0], s.bias);
    } else if (as_stored ? store_ == Store::Quadratic : ids.size() == 2) {
        sink.quadratic(ids[0], ids[1], s.bias);
    } else {
        sink.higher_order(form == KeyForm::Runs ? runs : ids, s.bias);
    }
    sink.finish();
    return result;
}

}  // namespace vexa
