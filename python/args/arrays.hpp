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

class ArrayView {
public:
    ArrayView(nb::handle object, ArrayElement element, int ndim);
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

    // Element (row, col) of a two-dimensional array, read in place through
    // its strides (any layout, negative strides included). The indexes must
    // lie below dim(0) and dim(1) (fault).
    template <class T>
    T at(std::size_t row, std::size_t col) const {
        static_assert(sizeof(T) == 8);
        T value;
        std::memcpy(&value, address(row, col), sizeof(T));
        return value;
    }

private:
    void require_contiguous() const;
    const std::byte* address(std::size_t row, std::size_t col) const;
    // The data, or an aligned copy of them when the array's memory is not
    // aligned for eight-byte elements (arrays made over raw bytes can be).
    const void* aligned_data() const;

    Py_buffer buffer_{};
    ArrayElement element_;
    std::size_t size_ = 0;
    mutable std::unique_ptr<std::byte[]> aligned_copy_;
};

}  // namespace vexa::py
