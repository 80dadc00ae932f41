// PyQuboTranslator and PyQubo: models to and from dense QUBO matrices held in
// NumPy arrays. The matrix is read in place (C-ordered float64) or converted
// once; the work is QuboTranslator's.

#include <cstring>

#include "engine/translate/qubo.hpp"
#include "python/args/arrays.hpp"
#include "python/args/sequence.hpp"
#include "python/translate/translate.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// The class table gives this class no constructor signature, so it cannot be instantiated; it only
// carries the static to_vx and from_vx bound below.
struct PyQuboTranslator : Instance {
    static constexpr ClassId CLASS = ClassId::QuboTranslator;
};

// Holds the QuboForm that back_translate returns; every getter below reads it and none of them
// writes it.
struct PyQubo : Instance {
    static constexpr ClassId CLASS = ClassId::Qubo;
    QuboForm form;
};

// Only squareness is checked here, and a (3, 4) array is refused with its shape in the message.
// The flat row-major data and n go on to QuboTranslator::translate.
nb::object to_vx(RealMatrix& qubo, std::optional<double>& offset, std::optional<std::vector<std::string>>& names,
                 std::optional<std::string>& name, std::optional<Vtype>& vtype) {
    const std::size_t n = qubo.rows();
    if (qubo.cols() != n)
        raise(PyExc_ValueError, "the QUBO matrix must be square, got an array of shape " + qubo.shape_text());
    return make_model(QuboTranslator::translate(qubo.row_major(), n, vtype, offset, names, std::move(name)));
}

nb::object from_vx(ModelArg& model) {
    // The lambda runs while read_model holds the model's borrow and read lock, so the form is
    // built from an unchanging model.
    return make_object(PyQubo{{}, read_model(model, [](const Model& m) { return QuboTranslator::back_translate(m); })});
}

// A new (n, n) float64 array in C order holding a copy of the matrix.
nb::object matrix_of(const PyQubo& self) {
    const QuboForm& form = self.form;
    nb::object numpy = nb::module_::import_("numpy");
    const auto n = static_cast<Py_ssize_t>(form.n);
    // numpy.empty leaves the contents unset; the memcpy below fills all n*n entries, for example
    // 72 bytes for n = 3.
    nb::object array = numpy.attr("empty")(nb::make_tuple(n, n), "float64");
    Py_buffer buffer;
    // A writable C-contiguous view matches the row-major order of form.matrix, so a single memcpy
    // copies it.
    if (PyObject_GetBuffer(array.ptr(), &buffer, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) throw nb::python_error();
    check(static_cast<std::size_t>(buffer.len) == form.matrix.size() * sizeof(double),
          "a new matrix array of an unexpected size");
    // For n = 0 there is nothing to copy, and the empty vector's data pointer is not used.
    if (!form.matrix.empty()) std::memcpy(buffer.buf, form.matrix.data(), form.matrix.size() * sizeof(double));
    PyBuffer_Release(&buffer);
    return array;
}

}  // namespace

void bind_qubo_translator(nb::module_& module) {
    auto translator = declare_class<PyQuboTranslator>();
    translator.def(static_method("to_vx", to_vx, param("qubo", read_as<RealMatrix>("qubo")),
                                 nullable_param("offset", &extract_float),
                                 nullable_param("variable_names", list_with(&extract_text)),
                                 nullable_param("name", &extract_text), nullable_param("vtype", &extract_vtype)));
    translator.def(static_method("from_vx", from_vx, model_param("model")));
    finish_class(module, translator);

    auto qubo = declare_class<PyQubo>();
    // matrix returns a new copy on every access, so writing into the returned array leaves the
    // form unchanged.
    qubo.def(getter("matrix", matrix_of))
        .def(getter("name", [](const PyQubo& self) { return self.form.name; }))
        .def(getter("offset", [](const PyQubo& self) { return self.form.offset; }))
        .def(getter("variable_names", [](const PyQubo& self) { return string_list(self.form.variable_names); }))
        .def(getter("vtype", [](const PyQubo& self) { return to_python(self.form.vtype); }));
    finish_class(module, qubo);
}

}  // namespace vexa::py
