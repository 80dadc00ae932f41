#include "python/args/arrays.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <string_view>
#include <type_traits>

#include "engine/unwind/fault.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {
namespace {

constexpr const char* POSITIONS = "a one-dimensional 'ndarray' of integers or a list of non-negative integers";
constexpr const char* VALUES = "a one-dimensional 'ndarray' of integers or floats, or a list of numbers";
constexpr const char* TABLE = "a two-dimensional 'ndarray' of integers or floats, or a list of lists of numbers";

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

bool is_ndarray(nb::handle object) {
    const int is_array = PyObject_IsInstance(object.ptr(), ndarray_type());
    if (is_array < 0) throw nb::python_error();
    return is_array != 0;
}

// The element type a buffer format names, with the item size the buffer
// reports (NumPy states sizes there, not in the letter).
ElementType element_type(const char* format, Py_ssize_t itemsize) {
    std::string_view f = format == nullptr ? "B" : format;
    bool swapped = false;
    if (!f.empty()) {
        switch (f[0]) {
        case '@':
        case '=': f.remove_prefix(1); break;
        case '<':
            swapped = std::endian::native == std::endian::big;
            f.remove_prefix(1);
            break;
        case '>':
        case '!':
            swapped = std::endian::native == std::endian::little;
            f.remove_prefix(1);
            break;
        default: break;
        }
    }
    if (f.size() != 1 || itemsize <= 0) return {};
    const char code = f[0];
    const auto size = static_cast<std::size_t>(itemsize);
    const bool integer_size = size == 1 || size == 2 || size == 4 || size == 8;
    if (std::string_view("bhilqn").find(code) != std::string_view::npos && integer_size)
        return {NumberKind::Signed, size, code, swapped};
    if (std::string_view("BHILQN").find(code) != std::string_view::npos && integer_size)
        return {NumberKind::Unsigned, size, code, swapped};
    if ((code == 'e' && size == 2) || (code == 'f' && size == 4) || (code == 'd' && size == 8) ||
        (code == 'g' && size == sizeof(long double) && !swapped))
        return {NumberKind::Float, size, code, swapped};
    return {};
}

template <class Source>
Source load(const std::byte* at, bool swapped) {
    std::array<std::byte, sizeof(Source)> bytes;
    std::memcpy(bytes.data(), at, sizeof(Source));
    if (swapped) std::reverse(bytes.begin(), bytes.end());
    Source value;
    std::memcpy(&value, bytes.data(), sizeof(Source));
    return value;
}

// The bits of an IEEE half-precision float.
struct Half {
    std::uint16_t bits;
};

// A half-precision value, exactly.
double half_value(std::uint16_t bits) {
    const bool negative = (bits & 0x8000U) != 0;
    const int exponent = (bits >> 10) & 0x1F;
    const int mantissa = bits & 0x3FF;
    double magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(mantissa, -24);
    else if (exponent == 0x1F)
        magnitude = mantissa == 0 ? HUGE_VAL : std::nan("");
    else
        magnitude = std::ldexp(mantissa + 0x400, exponent - 25);
    return negative ? -magnitude : magnitude;
}

// Calls `visit` with every element of a one- or two-dimensional array, row by
// row, as a value of its own C type (a half as a double).
template <class Source, class Visit>
void walk_as(const ArrayView& view, Visit& visit) {
    const bool table = view.ndim() == 2;
    const std::size_t rows = table ? view.dim(0) : 1;
    const std::size_t cols = table ? view.dim(1) : view.dim(0);
    // An empty table may declare 2^62 rows of no columns: no row is walked.
    if (rows == 0 || cols == 0) return;
    const Py_ssize_t row_stride = table ? view.stride(0) : 0;
    const Py_ssize_t col_stride = view.stride(table ? 1 : 0);
    const bool swapped = view.element().swapped;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::byte* at = view.data() + static_cast<Py_ssize_t>(row) * row_stride;
        for (std::size_t col = 0; col < cols; ++col) {
            const std::byte* element = at + static_cast<Py_ssize_t>(col) * col_stride;
            if constexpr (std::is_same_v<Source, Half>)
                visit(half_value(load<Half>(element, swapped).bits));
            else
                visit(load<Source>(element, swapped));
        }
    }
}

template <class Visit>
void walk(const ArrayView& view, Visit&& visit) {
    check(view.ndim() == 1 || view.ndim() == 2, "array walked with an unexpected number of dimensions");
    const ElementType& e = view.element();
    switch (e.kind) {
    case NumberKind::Signed:
        switch (e.size) {
        case 1: return walk_as<std::int8_t>(view, visit);
        case 2: return walk_as<std::int16_t>(view, visit);
        case 4: return walk_as<std::int32_t>(view, visit);
        case 8: return walk_as<std::int64_t>(view, visit);
        }
        break;
    case NumberKind::Unsigned:
        switch (e.size) {
        case 1: return walk_as<std::uint8_t>(view, visit);
        case 2: return walk_as<std::uint16_t>(view, visit);
        case 4: return walk_as<std::uint32_t>(view, visit);
        case 8: return walk_as<std::uint64_t>(view, visit);
        }
        break;
    case NumberKind::Float:
        switch (e.code) {
        case 'e': return walk_as<Half>(view, visit);
        case 'f': return walk_as<float>(view, visit);
        case 'd': return walk_as<double>(view, visit);
        case 'g': return walk_as<long double>(view, visit);
        }
        break;
    case NumberKind::Other: break;
    }
    raise_fault("array walked with an element type it was not checked for");
}

[[noreturn]] void refuse(const char* expected, const std::string& given) {
    raise(PyExc_TypeError, std::string("expected ") + expected + ", got " + given);
}

[[noreturn]] void refuse_position(const char* parameter, const std::string& value) {
    raise(PyExc_ValueError,
          std::string("argument '") + parameter + "': " + value + " is not an integer from 0 to 18446744073709551615");
}

// The name of an object's type in quotes. (Built by appending: GCC 12 warns
// falsely of overlapping copies for a literal added to a temporary string.)
std::string quoted_type(nb::handle object) {
    std::string text(1, '\'');
    return text.append(type_qualname(object)).append(1, '\'');
}

// str() of an object; nothing (and no error left) when that fails.
std::optional<std::string> text_of(nb::handle object) {
    nb::object text = nb::steal(PyObject_Str(object.ptr()));
    const char* utf8 = text.is_valid() ? PyUnicode_AsUTF8(text.ptr()) : nullptr;
    if (utf8 == nullptr) {
        clear_unless_panic();
        return std::nullopt;
    }
    return std::string(utf8);
}

std::optional<std::string> text_of_attribute(nb::handle object, const char* name) {
    nb::object attribute = nb::steal(PyObject_GetAttrString(object.ptr(), name));
    if (!attribute.is_valid()) {
        clear_unless_panic();
        return std::nullopt;
    }
    return text_of(attribute);
}

// What was given, for a refusal: the type, and an array's dtype and shape
// (a memoryview's format and shape).
std::string describe(nb::handle object) {
    std::string text = quoted_type(object);
    const bool array = is_ndarray(object);
    if (!array && !PyMemoryView_Check(object.ptr())) return text;
    const std::optional<std::string> element = text_of_attribute(object, array ? "dtype" : "format");
    const std::optional<std::string> shape = text_of_attribute(object, "shape");
    if (!element || !shape) return text;
    return text.append(array ? " of dtype " : " of format ").append(*element).append(" and shape ").append(*shape);
}

std::string describe_item(nb::handle sequence, std::size_t index, nb::handle item) {
    return quoted_type(sequence) + " whose item " + std::to_string(index) + " is " + quoted_type(item);
}

template <class T, class Source>
T number_from(Source value, const char* parameter) {
    if constexpr (std::is_same_v<T, double>) {
        return static_cast<double>(value);
    } else if constexpr (std::is_floating_point_v<Source>) {
        raise_fault("a float array read as positions");
    } else {
        if constexpr (std::is_signed_v<Source>)
            if (value < 0) refuse_position(parameter, std::to_string(value));
        return static_cast<std::uint64_t>(value);
    }
}

// The items of a sequence that is not text, as a list or tuple (itself, when
// it is one); nothing for any other object. A memoryview passes the sequence
// check but iterates only one dimension of the formats the interpreter
// unpacks: for the others (no or two dimensions, float16, long double,
// complex) its TypeError or NotImplementedError becomes the reader's own
// refusal. Other errors of the iteration propagate.
std::optional<nb::object> sequence_items(nb::handle object) {
    if (PyUnicode_Check(object.ptr()) || PyBytes_Check(object.ptr()) || PyByteArray_Check(object.ptr()) ||
        !PySequence_Check(object.ptr()))
        return std::nullopt;
    if (PyList_CheckExact(object.ptr()) || PyTuple_CheckExact(object.ptr())) return nb::borrow(object);
    nb::object iterator = nb::steal(PyObject_GetIter(object.ptr()));
    nb::object items = iterator.is_valid() ? nb::steal(PySequence_List(iterator.ptr())) : nb::object();
    if (items.is_valid()) return items;
    const bool unreadable = PyErr_ExceptionMatches(PyExc_NotImplementedError) ||
                            (!iterator.is_valid() && PyErr_ExceptionMatches(PyExc_TypeError));
    if (!unreadable) throw nb::python_error();
    PyErr_Clear();
    return std::nullopt;
}

// Item `index` of a list or tuple, held: converting an earlier item may have
// run Python code that shortened the list.
std::optional<nb::object> item_at(nb::handle items, std::size_t index) {
    const auto i = static_cast<Py_ssize_t>(index);
    if (i >= PySequence_Fast_GET_SIZE(items.ptr())) return std::nullopt;
    return nb::borrow(PySequence_Fast_GET_ITEM(items.ptr(), i));
}

std::size_t items_size(nb::handle items) { return static_cast<std::size_t>(PySequence_Fast_GET_SIZE(items.ptr())); }

// A number of a sequence, or nothing when the item is of a kind that is no
// such number (the interpreter's TypeError, cleared). Other errors propagate.
std::optional<double> value_item(nb::handle item) {
    if (PyFloat_CheckExact(item.ptr())) return PyFloat_AS_DOUBLE(item.ptr());
    const double value = PyFloat_AsDouble(item.ptr());
    if (value == -1.0 && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
        PyErr_Clear();
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> position_item(nb::handle item, const char* parameter) {
    nb::object index = nb::steal(PyNumber_Index(item.ptr()));
    if (!index.is_valid()) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw nb::python_error();
        PyErr_Clear();
        return std::nullopt;
    }
    const unsigned long long value = PyLong_AsUnsignedLongLong(index.ptr());
    if (value == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw nb::python_error();
        PyErr_Clear();
        refuse_position(parameter, text_of(index).value_or("a very large integer"));
    }
    return value;
}

template <class T>
std::optional<T> number_item(nb::handle item, const char* parameter) {
    if constexpr (std::is_same_v<T, double>)
        return value_item(item);
    else
        return position_item(item, parameter);
}

}  // namespace

// ---------------------------------------------------------------- ArrayView

std::optional<ArrayView> ArrayView::of(nb::handle array) {
    ArrayView view;
    if (PyObject_GetBuffer(array.ptr(), &view.buffer_, PyBUF_RECORDS_RO) != 0) {
        clear_unless_panic();
        view.buffer_ = Py_buffer{};
        return std::nullopt;
    }
    view.element_ = element_type(view.buffer_.format, view.buffer_.itemsize);
    // Every element's offset, and so every partial sum of the offsets a
    // reader computes, lies within [low, high], which must fit.
    Py_ssize_t low = 0;
    Py_ssize_t high = 0;
    for (int axis = 0; axis < view.buffer_.ndim; ++axis) {
        const Py_ssize_t dim = view.buffer_.shape[axis];
        if (dim <= 1) continue;
        Py_ssize_t extent = 0;
        if (__builtin_mul_overflow(dim - 1, view.buffer_.strides[axis], &extent) ||
            __builtin_add_overflow(extent < 0 ? low : high, extent, extent < 0 ? &low : &high))
            return std::nullopt;
    }
    if (view.buffer_.itemsize > 0) view.size_ = static_cast<std::size_t>(view.buffer_.len / view.buffer_.itemsize);
    return view;
}

ArrayView::ArrayView(ArrayView&& other) noexcept
    : buffer_(other.buffer_), element_(other.element_), size_(other.size_) {
    other.buffer_ = Py_buffer{};
}

ArrayView::~ArrayView() {
    if (buffer_.obj != nullptr) PyBuffer_Release(&buffer_);
}

std::size_t ArrayView::dim(std::size_t axis) const {
    check(axis < ndim(), "array axis out of range");
    return static_cast<std::size_t>(buffer_.shape[axis]);
}

Py_ssize_t ArrayView::stride(std::size_t axis) const {
    check(axis < ndim(), "array axis out of range");
    return buffer_.strides[axis];
}

bool ArrayView::aligned() const noexcept {
    const auto size = static_cast<Py_ssize_t>(element_.size);
    if (size == 0 || reinterpret_cast<std::uintptr_t>(buffer_.buf) % element_.size != 0) return false;
    for (int axis = 0; axis < buffer_.ndim; ++axis)
        if (buffer_.strides[axis] % size != 0) return false;
    return true;
}

// --------------------------------------------------------------- NumberList

template <class T>
NumberList<T>::NumberList(nb::handle object, const char* parameter) {
    constexpr bool positions = std::is_same_v<T, std::uint64_t>;
    const char* expected = positions ? POSITIONS : VALUES;
    if (is_ndarray(object)) {
        std::optional<ArrayView> view = ArrayView::of(object);
        if (!view || view->ndim() != 1) refuse(expected, describe(object));
        const NumberKind kind = view->element().kind;
        // An empty array holds no value to misread, whatever its number type.
        const bool integers = kind == NumberKind::Signed || kind == NumberKind::Unsigned;
        if (!(integers || (kind == NumberKind::Float && (!positions || view->size() == 0))))
            refuse(expected, describe(object));
        const bool engine_type = positions ? view->element().native_u64() : view->element().native_f64();
        if (engine_type && view->aligned() && (view->size() <= 1 || view->stride(0) == sizeof(T))) {
            in_place_ = {reinterpret_cast<const T*>(view->data()), view->size()};
            view_.emplace(std::move(*view));
            return;
        }
        reserve_stated(converted_, view->size());
        walk(*view, [&](auto value) { converted_.push_back(number_from<T>(value, parameter)); });
        return;
    }
    const std::optional<nb::object> items = sequence_items(object);
    if (!items) refuse(expected, describe(object));
    converted_.reserve(items_size(*items));
    for (std::size_t i = 0;; ++i) {
        const std::optional<nb::object> item = item_at(*items, i);
        if (!item) break;
        const std::optional<T> value = number_item<T>(*item, parameter);
        if (!value) refuse(expected, describe_item(object, i, *item));
        converted_.push_back(*value);
    }
}

template class NumberList<std::uint64_t>;
template class NumberList<double>;

// --------------------------------------------------------------- RealMatrix

RealMatrix::RealMatrix(nb::handle object, [[maybe_unused]] const char* parameter) {
    if (is_ndarray(object)) {
        std::optional<ArrayView> view = ArrayView::of(object);
        if (!view || view->ndim() != 2 || view->element().kind == NumberKind::Other) refuse(TABLE, describe(object));
        rows_ = view->dim(0);
        cols_ = view->dim(1);
        if (view->element().native_f64()) {
            view_.emplace(std::move(*view));
            return;
        }
        reserve_stated(converted_, view->size());
        walk(*view, [&](auto value) { converted_.push_back(static_cast<double>(value)); });
        return;
    }
    const std::optional<nb::object> rows = sequence_items(object);
    if (!rows) refuse(TABLE, describe(object));
    for (std::size_t i = 0;; ++i) {
        const std::optional<nb::object> row = item_at(*rows, i);
        if (!row) break;
        const std::optional<nb::object> items = sequence_items(*row);
        if (!items) refuse(TABLE, describe_item(object, i, *row));
        if (i == 0) cols_ = items_size(*items);
        if (items_size(*items) != cols_)
            refuse(TABLE, quoted_type(object) + " whose rows 0 and " + std::to_string(i) + " differ in length");
        for (std::size_t j = 0; j < cols_; ++j) {
            const std::optional<nb::object> item = item_at(*items, j);
            const std::optional<double> value = item ? value_item(*item) : std::nullopt;
            if (!value)
                refuse(TABLE, quoted_type(object) + " whose row " + std::to_string(i) + " holds " +
                                  (item ? quoted_type(*item) : std::string("fewer items")));
            converted_.push_back(*value);
        }
        rows_ = i + 1;
    }
}

std::string RealMatrix::shape_text() const {
    std::string text(1, '(');
    return text.append(std::to_string(rows_)).append(", ").append(std::to_string(cols_)).append(")");
}

StridedMatrix<double> RealMatrix::elements() const {
    if (view_) return {view_->data(), view_->stride(0), view_->stride(1)};
    constexpr auto width = static_cast<Py_ssize_t>(sizeof(double));
    // An empty table may have more columns than any buffer holds bytes (NumPy
    // makes int8 arrays of shape (0, 2^62)): no row is read, and its width in
    // bytes is never computed.
    const Py_ssize_t row_stride = converted_.empty() ? 0 : static_cast<Py_ssize_t>(cols_) * width;
    return {reinterpret_cast<const std::byte*>(converted_.data()), row_stride, width};
}

std::span<const double> RealMatrix::row_major() {
    if (!view_) return converted_;
    if (view_->c_contiguous() && view_->aligned())
        return {reinterpret_cast<const double*>(view_->data()), view_->size()};
    if (converted_.size() != view_->size()) {
        converted_.clear();
        reserve_stated(converted_, view_->size());
        walk(*view_, [&](auto value) { converted_.push_back(static_cast<double>(value)); });
    }
    return converted_;
}

}  // namespace vexa::py
