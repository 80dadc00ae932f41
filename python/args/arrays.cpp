#include "python/args/arrays.hpp"

#include <bit>
#include <cstring>
#include <string_view>

#include "engine/unwind/fault.hpp"
#include "python/utils/classes.hpp"

namespace vexa::py {
namespace {

// NumPy's array type, imported once and kept for the life of the process.
// Not a guarded static: the import can let other threads run, and one of them
// waiting on the guard while holding the interpreter lock would never let it
// finish. The interpreter lock serialises the test; a race only imports twice.
PyObject* ndarray_type() {
    static PyObject* type = nullptr;
    if (!type) {
        nb::object ndarray = nb::module_::import_("numpy").attr("ndarray");
        type = ndarray.release().ptr();
    }
    return type;
}

// Whether a buffer format names the element type in native byte order.
bool format_matches(const char* format, ArrayElement element) {
    std::string_view f = format == nullptr ? "B" : format;
    if (!f.empty() && (f[0] == '@' || f[0] == '=' || (f[0] == '<' && std::endian::native == std::endian::little) ||
                       (f[0] == '>' && std::endian::native == std::endian::big)))
        f.remove_prefix(1);
    if (f.size() != 1) return false;
    switch (element) {
    case ArrayElement::F64: return f[0] == 'd';
    case ArrayElement::I64: return f[0] == 'l' || f[0] == 'q';
    case ArrayElement::U64: return f[0] == 'L' || f[0] == 'Q';
    }
    return false;
}

}  // namespace

ArrayView::ArrayView(nb::handle object, ArrayElement element, int ndim, const char* class_name) : element_(element) {
    const int is_array = PyObject_IsInstance(object.ptr(), ndarray_type());
    if (is_array < 0) throw nb::python_error();
    if (is_array == 0) raise_cast_error(object, class_name);
    if (PyObject_GetBuffer(object.ptr(), &buffer_, PyBUF_RECORDS_RO) != 0) {
        PyErr_Clear();
        buffer_ = Py_buffer{};
        raise_cast_error(object, class_name);
    }
    if (buffer_.ndim != ndim || buffer_.itemsize != 8 || !format_matches(buffer_.format, element)) {
        PyBuffer_Release(&buffer_);
        buffer_ = Py_buffer{};
        raise_cast_error(object, class_name);
    }
    size_ = static_cast<std::size_t>(buffer_.len / buffer_.itemsize);
}

ArrayView::ArrayView(ArrayView&& other) noexcept
    : buffer_(other.buffer_), element_(other.element_), size_(other.size_), aligned_copy_(std::move(other.aligned_copy_)) {
    other.buffer_ = Py_buffer{};
}

ArrayView::~ArrayView() {
    if (buffer_.obj != nullptr) PyBuffer_Release(&buffer_);
}

std::size_t ArrayView::dim(std::size_t axis) const {
    check(axis < ndim(), "array axis out of range");
    return static_cast<std::size_t>(buffer_.shape[axis]);
}

bool ArrayView::c_contiguous() const noexcept { return PyBuffer_IsContiguous(&buffer_, 'C') != 0; }
bool ArrayView::f_contiguous() const noexcept { return PyBuffer_IsContiguous(&buffer_, 'F') != 0; }

std::string ArrayView::shape_text() const {
    std::string text = "(";
    for (std::size_t axis = 0; axis < ndim(); ++axis) {
        if (axis > 0) text += ", ";
        text += std::to_string(dim(axis));
    }
    if (ndim() == 1) text += ",";
    return text + ")";
}

void ArrayView::require_matrix() const {
    check(buffer_.ndim == 2 && buffer_.strides != nullptr, "array read as a matrix is not two-dimensional");
}

const void* ArrayView::aligned_data() const {
    if (reinterpret_cast<std::uintptr_t>(buffer_.buf) % 8 == 0) return buffer_.buf;
    if (!aligned_copy_) {
        aligned_copy_ = std::make_unique<std::byte[]>(static_cast<std::size_t>(buffer_.len));
        std::memcpy(aligned_copy_.get(), buffer_.buf, static_cast<std::size_t>(buffer_.len));
    }
    return aligned_copy_.get();
}

void ArrayView::require_contiguous() const {
    if (!c_contiguous() && !f_contiguous()) raise(PyExc_TypeError, "The given array is not contiguous");
}

}  // namespace vexa::py
