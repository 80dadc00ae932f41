// PyBqmTranslator: models to and from binary quadratic models in sparse array
// form: NumPy arrays of any number dtype, or the lists from_vx returns. The
// work is BqmTranslator's.

#include "engine/translate/bqm.hpp"
#include "python/args/arrays.hpp"
#include "python/args/sequence.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Holds no state; both of its methods are static.
struct PyBqmTranslator : Instance {
    static constexpr ClassId CLASS = ClassId::BqmTranslator;
};

// The arrays' data, each group of one length.
BqmArrays arrays_of(const RealList& linears, const PositionList& linear_indices, const RealList& quads,
                    const PositionList& quads_rows, const PositionList& quads_cols) {
    // Copies the values out of each wrapper, then checks the two length groups: linear biases
    // against their positions, and quadratic biases against both the row and column arrays.
    // Example: 3 quads, 3 rows and 2 cols raises ValueError naming 3, 3 and 2.
    BqmArrays arrays;
    arrays.linear_positions = linear_indices.values();
    arrays.linear = linears.values();
    arrays.quadratic = quads.values();
    arrays.rows = quads_rows.values();
    arrays.cols = quads_cols.values();
    if (arrays.linear.size() != arrays.linear_positions.size())
        raise(PyExc_ValueError, "linears and linear_indices must have the same length, got " +
                                    std::to_string(arrays.linear.size()) + " and " +
                                    std::to_string(arrays.linear_positions.size()));
    if (arrays.quadratic.size() != arrays.rows.size() || arrays.quadratic.size() != arrays.cols.size())
        raise(PyExc_ValueError, "quads, quads_rows and quads_cols must have the same length, got " +
                                    std::to_string(arrays.quadratic.size()) + ", " +
                                    std::to_string(arrays.rows.size()) + " and " + std::to_string(arrays.cols.size()));
    return arrays;
}

nb::object to_vx(std::vector<std::string>& vars, Vtype vtype, double offset, RealList& linears,
                 PositionList& linear_indices, RealList& quads, PositionList& quads_rows, PositionList& quads_cols,
                 std::optional<std::string>& name) {
    const BqmArrays arrays = arrays_of(linears, linear_indices, quads, quads_rows, quads_cols);
    return make_model(BqmTranslator::translate(vars, vtype, offset, arrays, std::move(name)));
}

template <class T, class Make>
nb::object list_of_numbers(const std::vector<T>& values, Make make) {
    // PyList_New leaves the slots empty. PyList_SET_ITEM fills each slot once and steals the
    // item's reference, so no decref follows. If an item fails, the partly filled list is released
    // when the nb::object is destroyed.
    nb::object list = nb::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    if (!list.is_valid()) throw nb::python_error();
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* item = make(values[i]);
        if (item == nullptr) throw nb::python_error();
        PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

// (offset, linear biases, quadratic biases, rows, columns, vtype, names).
nb::object tuple_from_bqm(const BqmForm& form) {
    nb::object offset = nb::float_(form.offset);
    nb::object linear = list_of_numbers(form.linear, PyFloat_FromDouble);
    nb::object quadratic = list_of_numbers(form.quadratic, PyFloat_FromDouble);
    // Rows and columns are uint64 positions, so the unsigned long long constructor keeps them
    // exact above the signed range.
    nb::object rows = list_of_numbers(form.rows, [](std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); });
    nb::object cols = list_of_numbers(form.cols, [](std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); });
    nb::object vtype = to_python(form.vtype);
    nb::object names = string_list(form.variable_names);
    // The vtype and names come last here, although to_vx takes them first.
    return nb::make_tuple(offset, linear, quadratic, rows, cols, vtype, names);
}

nb::object from_vx(ModelArg& model) {
    // The form is built under the model's read lock, the Python objects after.
    BqmForm form = read_model(model, [](const Model& m) { return BqmTranslator::back_translate(m); });
    return tuple_from_bqm(form);
}

}  // namespace

void bind_bqm_translator(nb::module_& module) {
    auto translator = declare_class<PyBqmTranslator>();
    // Every array argument is read through read_as under its own name, so a conversion error names
    // that argument.
    translator.def(static_method(
        "to_vx", to_vx, param("vars", list_with(&extract_text)), param("vtype", &extract_vtype),
        param("offset", &extract_float), param("linears", read_as<RealList>("linears")),
        param("linear_indices", read_as<PositionList>("linear_indices")), param("quads", read_as<RealList>("quads")),
        param("quads_rows", read_as<PositionList>("quads_rows")),
        param("quads_cols", read_as<PositionList>("quads_cols")), nullable_param("name", &extract_text)));
    // The model arrives as a ModelArg, and from_vx reads it through read_model.
    translator.def(static_method("from_vx", from_vx, model_param("model")));
    finish_class(module, translator);
}

}  // namespace vexa::py
