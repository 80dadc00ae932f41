#pragma once
// The typed columns of a solution and the single values they hold.
//
//   ColumnKind   binary, spin, integer or real (numbered 0 to 3)
//   Assignment   one value of one variable in one sample, of one kind
//   Column       one variable's values, one per row
//
// Every kind stores its values as doubles; the kind says which values are
// allowed in and what type they convert back to. `push_f64` checks a plain
// number against the kind within a tolerance and stores the rounded value, so
// 0.9999999 in a binary column is kept as exactly 1.0. Reading a value back
// (`as_assignment`, `data`) converts with explicit range tests: no double
// outside a type's range is ever cast.

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/types/vtype.hpp"

namespace vexa {

enum class ColumnKind : std::uint8_t { Binary = 0, Spin = 1, Integer = 2, Real = 3 };

// IEEE 754 total order key: the bits turned so that they compare as signed.
inline std::int64_t total_order_key(double value) {
    const auto bits = std::bit_cast<std::int64_t>(value);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

// "binary", "spin", "integer", "real": the words of the Dtype messages.
std::string_view kind_word(ColumnKind kind);
// Binary, Spin, Integer and Real map to their kinds; InvertedBinary has no
// column (none).
std::optional<ColumnKind> column_kind_of(Vtype vtype);
Vtype vtype_of(ColumnKind kind);

// One per-row list of flags (feasibility, constraint and bound results, masks).
using Flags = std::vector<bool>;

class Assignment {
public:
    static Assignment binary(std::uint8_t value) { return Assignment(Value(std::in_place_index<0>, value)); }
    static Assignment spin(std::int8_t value) { return Assignment(Value(std::in_place_index<1>, value)); }
    static Assignment integer(std::int64_t value) { return Assignment(Value(std::in_place_index<2>, value)); }
    static Assignment real(double value) { return Assignment(Value(std::in_place_index<3>, value)); }

    ColumnKind kind() const noexcept { return static_cast<ColumnKind>(value_.index()); }
    // The value as the double a column stores (an integer rounds to nearest).
    double as_f64() const noexcept;

    std::uint8_t as_binary() const { return std::get<0>(value_); }
    std::int8_t as_spin() const { return std::get<1>(value_); }
    std::int64_t as_integer() const { return std::get<2>(value_); }
    double as_real() const { return std::get<3>(value_); }

    // Binary, spin and integer in decimal; a real in the shortest round-trip
    // form with ".0" added when the text has no "." ("2.0", "inf.0").
    void append_text(std::string& out) const;
    std::string text() const;

    // Same kind and equal value (a NaN real is unequal to itself).
    bool operator==(const Assignment&) const = default;

private:
    using Value = std::variant<std::uint8_t, std::int8_t, std::int64_t, double>;
    explicit Assignment(Value value) : value_(value) {}
    Value value_;
};

class Column {
public:
    explicit Column(ColumnKind kind) noexcept : kind_(kind) {}
    Column(ColumnKind kind, std::vector<double> stored) noexcept : kind_(kind), values_(std::move(stored)) {}
    // A one-row column of the assignment's kind.
    static Column with(const Assignment& value);

    ColumnKind kind() const noexcept { return kind_; }
    std::size_t size() const noexcept { return values_.size(); }
    bool empty() const noexcept { return values_.empty(); }
    // The stored doubles.
    const std::vector<double>& values() const noexcept { return values_; }
    // The stored double at `row`, which must be below size() (fault).
    double at(std::size_t row) const;

    // Appends an assignment of this kind; Dtype with the assignment's kind
    // word otherwise (nothing appended).
    void push(const Assignment& value);
    // Whether `push(value)` would succeed.
    bool accepts(const Assignment& value) const noexcept { return value.kind() == kind_; }
    // Appends a plain number checked against the kind (see the .cpp):
    // Internal "tol must be in [0.0, 1.0)." for a bad tolerance,
    // SampleIncompatibleVtype for a value that does not suit the kind.
    void push_f64(double value, std::optional<double> tolerance = std::nullopt);
    void reserve(std::size_t n) { values_.reserve(n); }

    // Row operations; the row must be below size() (fault).
    void remove(std::size_t row);
    Column extract(std::size_t row) const;
    Assignment as_assignment(std::size_t row) const;
    std::vector<Assignment> as_assignments() const;
    // The rows whose mask entry is true, among the first min(mask, size).
    Column filter_by_mask(const Flags& mask) const;

    // The stored values converted with saturation: out-of-range values give
    // the nearest bound of T, NaN gives 0, fractions truncate toward zero.
    // T is one of uint8_t (binary), int8_t (spin), int64_t (integer), double.
    template <class T>
    std::vector<T> data() const;
    // One stored value converted like `data` (the row must be below size()).
    template <class T>
    T datum(std::size_t row) const;

    // Same kind and equal stored values (NaN unequal).
    bool operator==(const Column&) const = default;

    // Mutable access for the solution's own row bookkeeping.
    std::vector<double>& stored_mut() noexcept { return values_; }

private:
    ColumnKind kind_;
    std::vector<double> values_;
};

// Whether a column can store the value and give it back: the integers from
// 2^63 - 512 up round to 2^63, which no integer column can return.
bool storable(const Assignment& value) noexcept;
// The largest integer an integer column stores (as 2^63 - 1024).
inline constexpr std::int64_t LARGEST_STORABLE_INTEGER = 9'223'372'036'854'775'295;  // 2^63 - 513

// The value `push_f64` would store for `value` in a column of `kind`, or none
// when the value is refused. Throws Internal for a bad tolerance.
std::optional<double> checked_value(ColumnKind kind, double value, std::optional<double> tolerance);

}  // namespace vexa
