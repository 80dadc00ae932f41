// quicksum(iterable, start=None): the sum of expressions, variables and
// numbers, built by in-place addition into one accumulator.

#include <cctype>

#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/environment/environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/content.hpp"
#include "python/utilities/quicksum.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/frame.hpp"
#include "python/utils/guard.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

bool names_an_array(nb::handle iterable) {
    nb::object name = nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(iterable.ptr())), "__name__"));
    if (!name.is_valid()) throw nb::python_error();
    std::string text = nb::cast<std::string>(nb::str(name));
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text.find("ARRAY") != std::string::npos;
}

// The iterable itself, or the flattened form of an array of any shape.
nb::object iterable_source(nb::handle iterable) {
    if (!names_an_array(iterable)) return nb::borrow(iterable);
    nb::object flat = nb::steal(PyObject_CallMethod(iterable.ptr(), "flatten", nullptr));
    if (!flat.is_valid()) {
        if (!PyErr_Occurred()) raise(PyExc_SystemError, "attempted to fetch exception but none was set");
        throw nb::python_error();
    }
    return flat;
}

// The environment an entry carries, if any. A carried object of the wrong
// class is a cast error.
std::optional<ArcEnv> environment_of(nb::handle object) {
    auto of_expression = [](const PyExpression& e) {
        SharedBorrow borrow(e);
        return guarded([&] { return e.content.read([](const Expression& x) { return x.env(); }); });
    };
    if (const auto* v = instance_of<PyVariable>(object)) return v->var.env();
    if (const auto* e = instance_of<PyExpression>(object)) return of_expression(*e);
    if (nb::object carried = nb::steal(PyObject_GetAttrString(object.ptr(), "_expr")); carried.is_valid())
        return of_expression(cast_or_raise<PyExpression>(carried));
    PyErr_Clear();
    if (nb::object carried = nb::steal(PyObject_GetAttrString(object.ptr(), "_v")); carried.is_valid())
        return cast_or_raise<PyVariable>(carried).var.env();
    PyErr_Clear();
    return std::nullopt;
}

// An entry as an operand: exact built-in types first, then the carried
// attributes, then the general operand conversion.
Operand operand_of(nb::handle object) {
    PyObject* raw = object.ptr();
    if (PyFloat_CheckExact(raw) || PyLong_CheckExact(raw) || Py_TYPE(raw) == reinterpret_cast<PyTypeObject*>(expression_type().ptr()) ||
        instance_of<PyVariable>(object))
        if (std::optional<Operand> operand = try_operand(object)) return std::move(*operand);
    if (nb::object carried = nb::steal(PyObject_GetAttrString(raw, "_expr")); carried.is_valid())
        return extract_arg<PyExpression>(carried);
    PyErr_Clear();
    if (nb::object carried = nb::steal(PyObject_GetAttrString(raw, "_v")); carried.is_valid())
        return extract_arg<PyVariable>(carried);
    PyErr_Clear();
    return extract_operand(object);
}

void add_entry(const ExprContent& accumulator, nb::handle object) {
    Operand operand = operand_of(object);
    guarded([&] { add_in_place(accumulator, operand); });
}

// Without a start or an active environment, the environment comes from the
// items: all of them are read first, and the last one that carries an
// environment decides. An exception raised by the iterable is kept in its
// place and raised when the sum reaches it.
nb::object sum_inferring_environment(nb::handle iterable) {
    nb::object iterator = nb::steal(PyObject_GetIter(iterable_source(iterable).ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    Py_ssize_t hint = PyObject_LengthHint(iterator.ptr(), 0);
    if (hint < 0) {
        PyErr_Clear();
        hint = 0;
    }
    std::vector<nb::object> items;
    reserve_reported(items, hint);
    while (PyObject* raw = PyIter_Next(iterator.ptr())) items.push_back(nb::steal(raw));
    std::optional<nb::python_error> failure;
    if (PyErr_Occurred()) failure.emplace();

    std::optional<ArcEnv> found;
    for (const nb::object& item : items)
        if (std::optional<ArcEnv> env = environment_of(item)) found = std::move(env);
    if (failure) {
        failure->restore();
        throw nb::python_error();
    }
    if (!found) raise(ExcClass::StartCannotBeInferred, "start cannot be inferred and no active environment found.");
    ExprContent accumulator = ExprContent::own(Expression(std::move(*found)));
    for (const nb::object& item : items) add_entry(accumulator, item);
    return make_object(PyExpression{{}, std::move(accumulator)});
}

nb::object quicksum(nb::handle iterable, nb::handle start) {
    std::optional<ExprContent> accumulator;
    if (start.is_valid() && !start.is_none())
        accumulator = convert_argument("start", [&] { return extract_arg<PyExpression>(start); });
    else if (std::optional<ArcEnv> active = active_environment_if_any())
        accumulator = ExprContent::own(Expression(std::move(*active)));
    else
        return sum_inferring_environment(iterable);

    // The accumulator is known: each item is added as it is read, so a long
    // sum never holds all of its items at once. An exception raised by the
    // iterable ends the sum there, the items before it added.
    nb::object iterator = nb::steal(PyObject_GetIter(iterable_source(iterable).ptr()));
    if (!iterator.is_valid()) throw nb::python_error();
    while (PyObject* raw = PyIter_Next(iterator.ptr())) add_entry(*accumulator, nb::steal(raw));
    if (PyErr_Occurred()) throw nb::python_error();
    return make_object(PyExpression{{}, std::move(*accumulator)});
}

PyObject* quicksum_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return object_frame([&] {
        PyObject* bound[2];
        bind_fastcall("quicksum", args, nargs, kwnames, {"iterable", "start"}, 1, bound);
        return quicksum(bound[0], bound[1] ? nb::handle(bound[1]) : nb::handle());
    });
}

PyMethodDef QUICKSUM{"quicksum", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&quicksum_entry)),
                     METH_FASTCALL | METH_KEYWORDS, "quicksum(iterable, start=None)\n--\n\n"};

}  // namespace

void add_quicksum(nb::module_& module) {
    nb::object name = nb::steal(PyModule_GetNameObject(module.ptr()));
    if (!name.is_valid()) throw nb::python_error();
    nb::object function = nb::steal(PyCMethod_New(&QUICKSUM, module.ptr(), name.ptr(), nullptr));
    if (!function.is_valid()) throw nb::python_error();
    add_to_module(module, "quicksum", function);
}

}  // namespace vexa::py
