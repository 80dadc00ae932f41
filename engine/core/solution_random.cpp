// Random solutions: uniform draws within each variable's bounds, from a
// ChaCha12 stream. The draws are fixed so that a seed reproduces them: all
// values of one variable, sample 0 first, before the next variable.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/core/chacha.hpp"
#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

[[noreturn]] void empty_range() {
    throw VexaModelError::from_uniform_error(VexaModelError::UniformFailure::EmptyRange);
}

// A numeric bound of an integer variable, truncated toward zero; the
// unbounded side gives the extreme of its direction.
std::int64_t integer_bound(const Bound& bound, std::int64_t unbounded) {
    if (!bound.is_bounded()) return unbounded;
    const double b = bound.value();
    if (!fits_int64(b)) throw VexaModelError(ErrorKind::RandomSampling, "unexpected bounds.");
    return static_cast<std::int64_t>(b);
}

// Uniform on [lo, hi], unbiased by rejection on the 128-bit product.
class UniformInteger {
public:
    UniformInteger(std::int64_t lo, std::int64_t hi)
        : lo_(static_cast<std::uint64_t>(lo)),
          range_(static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1),
          threshold_(range_ == 0 ? 0 : (0 - range_) % range_) {
        if (hi < lo) empty_range();
    }

    std::int64_t draw(ChaChaRng& rng) const {
        if (range_ == 0) return std::bit_cast<std::int64_t>(rng.next_u64());
        for (;;) {
            const unsigned __int128 product = static_cast<unsigned __int128>(rng.next_u64()) * range_;
            if (static_cast<std::uint64_t>(product) >= threshold_)
                return std::bit_cast<std::int64_t>(lo_ + static_cast<std::uint64_t>(product >> 64));
        }
    }

private:
    std::uint64_t lo_;
    std::uint64_t range_;  // hi - lo + 1 modulo 2^64; 0 is the full range
    std::uint64_t threshold_;
};

// Uniform on [lo, hi] for doubles: u in [0, 1) from 52 random bits, then
// u * scale + lo, with the scale lowered until the largest u stays within hi.
class UniformReal {
public:
    UniformReal(double lo, double hi) : lo_(lo) {
        if (!(lo <= hi)) empty_range();  // also NaN
        constexpr double largest_u = 1.0 - std::numeric_limits<double>::epsilon();
        scale_ = (hi - lo) / largest_u;
        if (!std::isfinite(scale_))
            throw VexaModelError::from_uniform_error(VexaModelError::UniformFailure::NonFiniteRange);
        while (scale_ * largest_u + lo > hi) scale_ = std::bit_cast<double>(std::bit_cast<std::uint64_t>(scale_) - 1);
    }

    double draw(ChaChaRng& rng) const {
        const double u = std::bit_cast<double>((rng.next_u64() >> 12) | 0x3FF0'0000'0000'0000u) - 1.0;
        return u * scale_ + lo_;
    }

private:
    double lo_;
    double scale_;
};

Column draw_column(const VarRef& var, Vtype vtype, std::uint64_t n, ChaChaRng& rng) {
    std::vector<double> values;
    values.reserve(n);
    switch (vtype) {
    case Vtype::Binary:
        for (std::uint64_t i = 0; i < n; ++i) values.push_back(static_cast<double>(rng.next_u32() >> 31));
        return Column(ColumnKind::Binary, std::move(values));
    case Vtype::Spin:
        for (std::uint64_t i = 0; i < n; ++i) values.push_back(rng.next_u32() >> 31 ? 1.0 : -1.0);
        return Column(ColumnKind::Spin, std::move(values));
    case Vtype::Integer: {
        const Bounds bounds = var.bounds();
        // Draws above the largest storable integer would round to 2^63, which
        // the column cannot give back: the range ends there.
        const std::int64_t hi =
            std::min(integer_bound(bounds.upper, std::numeric_limits<std::int64_t>::max()), LARGEST_STORABLE_INTEGER);
        const std::int64_t lo = integer_bound(bounds.lower, std::numeric_limits<std::int64_t>::min());
        const UniformInteger uniform(lo, hi);
        for (std::uint64_t i = 0; i < n; ++i) values.push_back(static_cast<double>(uniform.draw(rng)));
        return Column(ColumnKind::Integer, std::move(values));
    }
    case Vtype::Real: {
        const Bounds bounds = var.bounds();
        constexpr double largest = std::numeric_limits<double>::max();
        const double lo = bounds.lower.is_bounded() ? bounds.lower.value() : -largest;
        const double hi = bounds.upper.is_bounded() ? bounds.upper.value() : largest;
        const UniformReal uniform(lo, hi);
        for (std::uint64_t i = 0; i < n; ++i) values.push_back(uniform.draw(rng));
        return Column(ColumnKind::Real, std::move(values));
    }
    case Vtype::InvertedBinary: break;
    }
    raise_fault("no column is drawn for this variable type");
}

}  // namespace

Solution Solution::from_random(std::uint64_t n_samples, std::optional<std::uint64_t> seed, const ArcEnv& env,
                               std::optional<Sense> sense) {
    const Instant start = Instant::now();
    ChaChaRng rng = chacha12(seed ? key_from_seed(*seed) : key_from_os());
    Solution out = with_sense(sense.value_or(Sense::Min));
    for (const VarRef& var : env.vars()) {
        std::string name = var.name();
        const Vtype vtype = var.vtype();
        if (vtype == Vtype::InvertedBinary) continue;
        out.samples.insert(std::move(name), draw_column(var, vtype, n_samples, rng));
    }
    out.counts.assign(n_samples, 1);
    out.timing = Timing{start, Instant::now(), std::nullopt};
    out.aggregate();
    return out;
}

}  // namespace vexa
