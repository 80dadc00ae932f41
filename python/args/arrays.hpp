#pragma once
// Numbers taken as arguments: NumPy arrays of any integer or float dtype, or
// sequences such as the lists the module itself returns.
//
// - Positions, indices and counts (PositionList): an array of any integer
//   dtype (or an empty array of any number dtype), or a sequence of integers.
//   A value below 0 or above 2^64 - 1 is ValueError "argument '{}': {} is not
//   an integer from 0 to 18446744073709551615".
// - Values (RealList, RealMatrix): an array of any integer or float dtype,
//   each element converted to float64 as NumPy's astype(float) converts it,
//   or a sequence (of sequences) of numbers.
//
// Anything else, a wrong number of dimensions included, is TypeError
// "expected {what the argument takes}, got {what was given}", which the
// argument binding prefixes with the parameter's name. An array that
// declares more elements than memory holds (a zero-stride view of one
// element) is MemoryError when it must be converted. Arrays are read
// through the buffer protocol, never by a Python call per element: in place
// when they already hold what the engine reads (native float64, or uint64
// for positions) in a layout it can read, else converted in one pass over
// their buffer, through any strides. A view holds its buffer until it is
// destroyed, at the end of the call.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "python/utils/nb.hpp"

namespace vexa::py {

// The elements of a two-dimensional array, read through its strides (any
// layout, negative strides included). No checks: the reader keeps the row
// below dim(0) and the column below dim(1) of the array it came from.
template <class T>
class StridedMatrix {
public:
    StridedMatrix(const std::byte* data, Py_ssize_t row_stride, Py_ssize_t col_stride) noexcept
        : data_(data), row_stride_(row_stride), col_stride_(col_stride) {}

    T operator()(std::size_t row, std::size_t col) const noexcept {
        const Py_ssize_t offset =
            static_cast<Py_ssize_t>(row) * row_stride_ + static_cast<Py_ssize_t>(col) * col_stride_;
        T value;
        std::memcpy(&value, data_ + offset, sizeof(T));
        return value;
    }

private:
    const std::byte* data_;
    Py_ssize_t row_stride_;
    Py_ssize_t col_stride_;
};

enum class NumberKind { Signed, Unsigned, Float, Other };

// An array's element type as its buffer format states it.
struct ElementType {
    NumberKind kind = NumberKind::Other;
    std::size_t size = 0;
    char code = 0;         // the struct-module letter: 'd', 'q', 'e', ...
    bool swapped = false;  // stored in the other byte order than this machine's

    bool native_f64() const noexcept { return kind == NumberKind::Float && code == 'd' && size == 8 && !swapped; }
    bool native_u64() const noexcept { return kind == NumberKind::Unsigned && size == 8 && !swapped; }
};

// The buffer of a NumPy array (or of an instance of a subclass). Every
// element's offset from data() fits a Py_ssize_t: checked when it is made.
class ArrayView {
public:
    // Nothing when the object is no NumPy array or exports no buffer.
    static std::optional<ArrayView> of(nb::handle object);
    ArrayView(ArrayView&& other) noexcept;
    ArrayView(const ArrayView&) = delete;
    ArrayView& operator=(const ArrayView&) = delete;
    ArrayView& operator=(ArrayView&&) = delete;
    ~ArrayView();

    const ElementType& element() const noexcept { return element_; }
    std::size_t ndim() const noexcept { return static_cast<std::size_t>(buffer_.ndim); }
    std::size_t dim(std::size_t axis) const;
    Py_ssize_t stride(std::size_t axis) const;
    std::size_t size() const noexcept { return size_; }
    const std::byte* data() const noexcept { return static_cast<const std::byte*>(buffer_.buf); }
    bool c_contiguous() const noexcept { return PyBuffer_IsContiguous(&buffer_, 'C') != 0; }
    bool aligned() const noexcept;

private:
    ArrayView() = default;

    Py_buffer buffer_{};
    ElementType element_;
    std::size_t size_ = 0;
};

// One-dimensional numbers: std::uint64_t for positions, double for values.
template <class T>
class NumberList {
public:
    NumberList(nb::handle object, const char* parameter);

    std::span<const T> values() const noexcept { return view_ ? in_place_ : std::span<const T>(converted_); }
    std::vector<T> to_vector() const& { return {values().begin(), values().end()}; }
    // The converted numbers are handed over rather than copied.
    std::vector<T> to_vector() && { return view_ ? to_vector() : std::move(converted_); }

private:
    std::optional<ArrayView> view_;  // set when the numbers are read in place
    std::span<const T> in_place_;
    std::vector<T> converted_;
};

using PositionList = NumberList<std::uint64_t>;
using RealList = NumberList<double>;

// A two-dimensional table of values.
class RealMatrix {
public:
    RealMatrix(nb::handle object, const char* parameter);

    std::size_t rows() const noexcept { return rows_; }
    std::size_t cols() const noexcept { return cols_; }
    // The shape as Python prints it: "(2, 3)".
    std::string shape_text() const;
    // Element (row, col), read in place from a float64 array.
    StridedMatrix<double> elements() const;
    // The elements row by row: in place for an aligned C-ordered float64
    // array, else a copy made on the first call.
    std::span<const double> row_major();

private:
    std::optional<ArrayView> view_;  // set for a float64 array
    std::vector<double> converted_;  // row by row, unless the view is read
    std::size_t rows_ = 0;
    std::size_t cols_ = 0;
};

// The conversion of a parameter read as `Reader` (for param(name, ...)).
template <class Reader>
auto read_as(const char* parameter) {
    return [parameter](nb::handle object) { return Reader(object, parameter); };
}

}  // namespace vexa::py
