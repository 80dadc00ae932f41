// Summaries of a solution's values: means, feasible share, Boltzmann weights,
// the most violated constraint, and the conditional value at risk.

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/types/number_text.hpp"

namespace vexa {
namespace {

// Without a source, objective values are used; an unevaluated list is an error naming the field.
const std::vector<double>& values_of(const Solution& s, std::optional<ValueSource> source) {
    const ValueSource chosen = source.value_or(ValueSource::Obj);
    const auto& list = chosen == ValueSource::Raw ? s.raw_energies : s.obj_values;
    if (!list) {
        std::string text = "Field '";
        text += to_string(chosen);
        text += "' not evaluated.";
        throw VexaModelError(ErrorKind::Computation, std::move(text));
    }
    return *list;
}

std::string with_number(std::string_view text, double value) {
    std::string out(text);
    append_number(out, value);
    return out;
}

}  // namespace

// A count-weighted mean over the rows both lists cover: counts {1, 3} and values {2, 4} give (2 +
// 12) / 4 = 3.5. All-zero counts give 0 / 0, NaN.
double Solution::expectation_value(std::optional<ValueSource> source) const {
    const std::vector<double>& v = values_of(*this, source);
    const std::size_t m = std::min(counts.size(), v.size());
    if (m == 0) return std::numeric_limits<double>::quiet_NaN();
    double weight = 0.0;
    double sum = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
        const double c = static_cast<double>(counts[i]);
        weight += c;
        sum += c * v[i];
    }
    return sum / weight;
}

// Counts {2, 1} with feasible {true, false} give 2 / 3.
double Solution::feasibility_ratio() const {
    if (!feasible) throw VexaModelError(ErrorKind::Computation, "feasible is not set.");
    const std::size_t m = std::min(counts.size(), feasible->size());
    if (m == 0) return std::numeric_limits<double>::quiet_NaN();
    std::uint64_t total = 0;
    std::uint64_t good = 0;
    for (std::size_t i = 0; i < m; ++i) {
        total += counts[i];
        if ((*feasible)[i]) good += counts[i];
    }
    return static_cast<double>(good) / static_cast<double>(total);
}

// NaN and infinite beta fail the check; each row is weighted by count * exp(-beta * v).
double Solution::temperature_weighted(double beta, std::optional<ValueSource> source) const {
    if (!(std::isfinite(beta) && beta >= 0.0))
        throw VexaModelError(ErrorKind::Computation, with_number("beta needs to be >= 0, is ", beta));
    const std::vector<double>& v = values_of(*this, source);
    const std::size_t m = std::min(counts.size(), v.size());
    if (m == 0) return std::numeric_limits<double>::quiet_NaN();
    auto weighted = [&](double shift) {
        double z = 0.0;
        double n = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const double t = static_cast<double>(counts[i]) * std::exp((v[i] - shift) * -beta);
            z += t;
            n += t * v[i];
        }
        return std::pair{z, n};
    };
    // The plain weights first, so every finite result stays as it always was;
    // only when a weight overflowed or all underflowed is the exponent shifted
    // by the lowest value, which cancels in the quotient.
    auto [z, n] = weighted(0.0);
    if (std::isfinite(z) && std::isfinite(n) && z != 0.0) return n / z;
    // When the lowest value is not finite (one value is -inf, or every value is NaN or +inf),
    // shifting cannot help and the plain quotient stands.
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < m; ++i)
        if (v[i] < lowest) lowest = v[i];
    if (!std::isfinite(lowest)) return n / z;
    // With the shift the lowest row's weight is exp(0) times its count: for beta = 1 and values
    // {1000, 1001}, exp(-1000) underflows to z = 0, while shifted the weights are 1 and e^-1.
    std::tie(z, n) = weighted(lowest);
    return n / z;
}

// Returns the name with the most false flags; a non-empty map guarantees a candidate, so a name is
// returned whenever no error is thrown.
std::optional<std::string> Solution::highest_constraint_violations() const {
    if (constraints.empty()) throw VexaModelError(ErrorKind::Computation, "constraints is not set.");
    const std::string* candidate = nullptr;
    std::size_t most = 0;
    for (const auto& [name, flags] : constraints) {
        const auto violated = static_cast<std::size_t>(std::count(flags.begin(), flags.end(), false));
        // A later constraint with as many violations wins the tie.
        if (candidate == nullptr || violated >= most) {
            candidate = &name;
            most = violated;
        }
    }
    return *candidate;
}

// NaN alpha fails the range check too.
double Solution::cvar(double alpha, std::optional<ValueSource> source) const {
    if (!(alpha > 0.0 && alpha <= 1.0))
        throw VexaModelError(ErrorKind::Computation, with_number("alpha not in (0, 1], is ", alpha));
    // A copy, since nth_element reorders it.
    std::vector<double> values = values_of(*this, source);
    // An empty list has no lowest values to average.
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    // 1 <= alpha * L <= L, so the ceiling is in range.
    const double wanted = std::ceil(alpha * static_cast<double>(values.size()));
    // Alpha 0.25 over 10 values gives ceil(2.5) = 3, the mean of the three lowest.
    const auto n = std::clamp(static_cast<std::size_t>(wanted), std::size_t{1}, values.size());
    auto by_total_order = [](double a, double b) { return total_order_key(a) < total_order_key(b); };
    // Places the n-th lowest at n - 1 with nothing above it before it, so the first n entries are
    // the n lowest, in no set order.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n - 1), values.end(), by_total_order);
    // Starting from -0.0 keeps a sum of negative zeros at -0.0, which +0.0 would turn positive.
    double sum = -0.0;
    for (std::size_t i = 0; i < n; ++i) sum += values[i];
    return (1.0 / static_cast<double>(n)) * sum;
}

}  // namespace vexa
