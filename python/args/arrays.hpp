#pragma once
// Read-only views of NumPy arrays taken as arguments.
//
// An argument must be a NumPy array (or an instance of a subclass) with the
// stated number of dimensions and an element type equivalent to the stated
// one (native byte order, eight bytes); else TypeError "'{}' object cannot
// be cast as 'ndarray'". The data are read in place through the buffer
// protocol: no Python call per element and no copy. The view holds the
// buffer until it is destroyed, at the end of the call.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "python/utils/nb.hpp"

namespace vexa::py {

enum class ArrayElement { F64, I64, U64 };

// The elements of a two-dimensional array, read in place through its strides
// (any layout, negative strides included). No checks: the reader keeps the
// row below dim(0) and the column below dim(1) of the array it came from.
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

class ArrayView {
public:
    // `class_name`: the class the refusal says the argument cannot be cast as.
    ArrayView(nb::handle object, ArrayElement element, int ndim, const char* class_name = "ndarray");
    ArrayView(ArrayView&& other) noexcept;
    ArrayView(const ArrayView&) = delete;
    ArrayView& operator=(const ArrayView&) = delete;
    ArrayView& operator=(ArrayView&&) = delete;
    ~ArrayView();

    ArrayElement element() const noexcept { return element_; }
    std::size_t ndim() const noexcept { return static_cast<std::size_t>(buffer_.ndim); }
    std::size_t dim(std::size_t axis) const;
    std::size_t size() const noexcept { return size_; }
    bool c_contiguous() const noexcept;
    bool f_contiguous() const noexcept;
    // The shape as Python prints it: "(2, 3)".
    std::string shape_text() const;

    // The elements in memory order; the array must be C- or
    // Fortran-contiguous, else TypeError "The given array is not contiguous".
    template <class T>
    std::span<const T> contiguous() const {
        static_assert(sizeof(T) == 8);
        require_contiguous();
        return {static_cast<const T*>(aligned_data()), size_};
    }

    // The elements of a two-dimensional array (fault for any other).
    template <class T>
    StridedMatrix<T> matrix() const {
        static_assert(sizeof(T) == 8);
        require_matrix();
        return {static_cast<const std::byte*>(buffer_.buf), buffer_.strides[0], buffer_.strides[1]};
    }

private:
    void require_contiguous() const;
    void require_matrix() const;
    // The data, or an aligned copy of them when the array's memory is not
    // aligned for eight-byte elements (arrays made over raw bytes can be).
    const void* aligned_data() const;

    Py_buffer buffer_{};
    ArrayElement element_;
    std::size_t size_ = 0;
    mutable std::unique_ptr<std::byte[]> aligned_copy_;
};

}  // namespace vexa::py
