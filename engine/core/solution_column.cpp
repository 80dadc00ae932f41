/*
 * Maps column kinds to variable types and message words, and moves values between plain numbers,
 * typed Assignments and the doubles a Column stores. Incoming numbers either pass checked_value,
 * which rounds them to the kind within a tolerance, or come as an Assignment, which push takes
 * only of the column's own kind and refuses when it is an integer whose double reaches 2^63.
 * Outgoing values go through assignment_of, which faults on a stored value outside the kind's
 * range, or saturate, which clamps instead. Every conversion from double to a narrower type comes
 * after a range test.
 */
#include "engine/core/solution_column.hpp"

#include <cmath>
#include <limits>

#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// checked_value uses it to widen the tolerance by the spacing of doubles near the value.
constexpr double EPSILON = std::numeric_limits<double>::epsilon();  // 2^-52

// The stored double at a row, truncated toward zero to the kind's type after
// the range test of that kind; a value outside it is a broken invariant.
Assignment assignment_of(ColumnKind kind, double stored) {
    switch (kind) {
    case ColumnKind::Binary:
        // The open bounds make the truncating cast defined: any value in (-1, 256) truncates into
        // 0..255.
        check(stored > -1.0 && stored < 256.0, "binary value out of range");
        return Assignment::binary(static_cast<std::uint8_t>(stored));
    case ColumnKind::Spin:
        // Any value in (-129, 128) truncates into -128..127, the range of int8_t.
        check(stored > -129.0 && stored < 128.0, "spin value out of range");
        return Assignment::spin(static_cast<std::int8_t>(stored));
    case ColumnKind::Integer:
        check(fits_int64(stored), "integer value out of range");
        return Assignment::integer(static_cast<std::int64_t>(stored));
    case ColumnKind::Real: return Assignment::real(stored);
    }
    raise_fault("unknown column kind");
}

// Saturating conversion of a stored double to T (see Column::data).
template <class T>
T saturate(double value) {
    if constexpr (std::is_floating_point_v<T>) {
        return value;
    } else {
        // NaN compares false against both bounds, so it needs its own case.
        if (std::isnan(value)) return 0;
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        // max + 1 is a power of two, exactly representable.
        constexpr double hi_excl = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        // Examples: for int8_t, 200.0 gives 127, -300.0 gives -128 and -3.7 truncates to -3. For
        // uint8_t, -0.5 is at or below 0 and gives 0.
        if (value <= lo) return std::numeric_limits<T>::min();
        if (value >= hi_excl) return std::numeric_limits<T>::max();
        return static_cast<T>(value);  // now strictly inside the range
    }
}

}  // namespace

// A value outside the four enumerators falls out of the switch and faults.
std::string_view kind_word(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Binary: return "binary";
    case ColumnKind::Spin: return "spin";
    case ColumnKind::Integer: return "integer";
    case ColumnKind::Real: return "real";
    }
    raise_fault("unknown column kind");
}

std::optional<ColumnKind> column_kind_of(Vtype vtype) {
    switch (vtype) {
    case Vtype::Binary: return ColumnKind::Binary;
    case Vtype::Spin: return ColumnKind::Spin;
    case Vtype::Integer: return ColumnKind::Integer;
    case Vtype::Real: return ColumnKind::Real;
    case Vtype::InvertedBinary: return std::nullopt;
    }
    raise_fault("unknown variable type");
}

Vtype vtype_of(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Binary: return Vtype::Binary;
    case ColumnKind::Spin: return Vtype::Spin;
    case ColumnKind::Integer: return Vtype::Integer;
    case ColumnKind::Real: return Vtype::Real;
    }
    raise_fault("unknown column kind");
}

// The variant's index order matches the ColumnKind numbers, which kind() relies on.
double Assignment::as_f64() const noexcept {
    switch (value_.index()) {
    case 0: return static_cast<double>(std::get<0>(value_));
    case 1: return static_cast<double>(std::get<1>(value_));
    case 2: return static_cast<double>(std::get<2>(value_));
    default: return std::get<3>(value_);
    }
}

void Assignment::append_text(std::string& out) const {
    switch (value_.index()) {
    case 0: append_decimal(out, std::get<0>(value_)); return;
    case 1: append_decimal(out, std::get<1>(value_)); return;
    case 2: append_decimal(out, std::get<2>(value_)); return;
    default: {
        // The search starts at start, so a "." already in out before this value is ignored; a text
        // of "2" becomes "2.0".
        const std::size_t start = out.size();
        append_number(out, std::get<3>(value_));
        if (out.find('.', start) == std::string::npos) out += ".0";
    }
    }
}

std::string Assignment::text() const {
    std::string out;
    append_text(out);
    return out;
}

std::optional<double> checked_value(ColumnKind kind, double value, std::optional<double> tolerance) {
    // Real values pass unchanged, and their tolerance is not checked.
    if (kind == ColumnKind::Real) return value;
    const double tol = tolerance.value_or(1e-6);
    // Written so that a NaN tolerance fails the test as well.
    if (!(tol >= 0.0 && tol < 1.0)) throw VexaModelError(ErrorKind::Internal, "tol must be in [0.0, 1.0).");
    // Infinities and NaN are refused for every non-real kind.
    if (!std::isfinite(value)) return std::nullopt;
    const double rounded = std::round(value);  // halves away from zero
    // The slack is tol plus one double spacing scaled by the value's size. With tol 1e-6,
    // 0.9999999 is 1e-7 from 1 and passes; 0.5 rounds to 1 but is 0.5 away, so it is refused.
    if (!(std::fabs(value - rounded) <= tol + std::fmax(std::fabs(value), 1.0) * EPSILON)) return std::nullopt;
    switch (kind) {
    case ColumnKind::Binary:
        if (rounded != 0.0 && rounded != 1.0) return std::nullopt;
        break;
    case ColumnKind::Spin:
        if (rounded != -1.0 && rounded != 1.0) return std::nullopt;
        break;
    case ColumnKind::Integer:
        if (!fits_int64(rounded)) return std::nullopt;
        break;
    case ColumnKind::Real: break;
    }
    // A value just below zero rounds to -0.0; adding +0.0 stores +0.0 so that
    // such a sample is not told apart from 0 when identical rows are merged.
    return rounded + 0.0;
}

// Ties the constant to storable: as a double it stays below 2^63, while the next integer rounds up
// to 2^63, which storable refuses.
static_assert(static_cast<double>(LARGEST_STORABLE_INTEGER) < TWO_POW_63 &&
                  static_cast<double>(LARGEST_STORABLE_INTEGER + 1) == TWO_POW_63,
              "the largest storable integer is the last one below the rounding to 2^63");

bool storable(const Assignment& value) noexcept {
    // Only integer assignments can fail. The strict test against 2^63 keeps every stored integer
    // below the bound, so a cast back to int64_t is defined.
    return value.kind() != ColumnKind::Integer || value.as_f64() < TWO_POW_63;
}

Column Column::with(const Assignment& value) {
    Column column(value.kind());
    column.push(value);
    return column;
}

double Column::at(std::size_t row) const {
    check(row < values_.size(), "row out of range of a column");
    return values_[row];
}

void Column::push(const Assignment& value) {
    // The kind check comes first, so a wrong kind throws Dtype before the storable test.
    if (value.kind() != kind_) throw VexaModelError(ErrorKind::Dtype, std::string(kind_word(value.kind())));
    // Refused rather than stored unreadable.
    if (!storable(value)) throw VexaModelError(ErrorKind::SampleIncompatibleVtype);
    values_.push_back(value.as_f64());
}

void Column::push_f64(double value, std::optional<double> tolerance) {
    const std::optional<double> stored = checked_value(kind_, value, tolerance);
    // A refused value appends nothing.
    if (!stored) throw VexaModelError(ErrorKind::SampleIncompatibleVtype);
    values_.push_back(*stored);
}

void Column::remove(std::size_t row) {
    check(row < values_.size(), "row out of range of a column");
    // Later rows shift up by one.
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(row));
}

Column Column::extract(std::size_t row) const { return Column(kind_, {at(row)}); }

Assignment Column::as_assignment(std::size_t row) const { return assignment_of(kind_, at(row)); }

std::vector<Assignment> Column::as_assignments() const {
    std::vector<Assignment> out;
    out.reserve(values_.size());
    for (double stored : values_) out.push_back(assignment_of(kind_, stored));
    return out;
}

Column Column::filter_by_mask(const Flags& mask) const {
    Column out(kind_);
    const std::size_t n = std::min(mask.size(), values_.size());
    for (std::size_t i = 0; i < n; ++i)
        if (mask[i]) out.values_.push_back(values_[i]);
    return out;
}

template <class T>
std::vector<T> Column::data() const {
    std::vector<T> out;
    out.reserve(values_.size());
    for (double stored : values_) out.push_back(saturate<T>(stored));
    return out;
}

template <class T>
T Column::datum(std::size_t row) const {
    return saturate<T>(at(row));
}

// Only these four types are instantiated, because the templates are defined in this file and the
// header only declares them.
template std::uint8_t Column::datum<std::uint8_t>(std::size_t) const;
template std::int8_t Column::datum<std::int8_t>(std::size_t) const;
template std::int64_t Column::datum<std::int64_t>(std::size_t) const;
template double Column::datum<double>(std::size_t) const;
template std::vector<std::uint8_t> Column::data<std::uint8_t>() const;
template std::vector<std::int8_t> Column::data<std::int8_t>() const;
template std::vector<std::int64_t> Column::data<std::int64_t>() const;
template std::vector<double> Column::data<double>() const;

}  // namespace vexa
