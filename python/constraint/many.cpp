// Many constraints at once: the argument forms of `add_constraints` and
// `+=`, and their addition with names.

#include "engine/unwind/decimal.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/constraint/collection.hpp"
#include "python/errors/exceptions.hpp"

namespace vexa::py {
namespace {

// Runs `convert` and records its Python failure as the union's variant `index`.
template <class Convert>
auto attempt(UnionFailure& failure, std::size_t index, Convert&& convert) -> std::optional<decltype(convert())> {
    // Only Python errors are caught and recorded; any other C++ exception passes through. An empty
    // result lets the caller go on to the next variant.
    try {
        return convert();
    } catch (nb::python_error& error) {
        failure.record(index, error);
        return std::nullopt;
    }
}

// A NumPy array of one dimension whose items are Python objects.
bool is_object_array(nb::handle object) {
    // Only the exact numpy.ndarray type name is matched, so NumPy is never imported here and
    // subclasses of ndarray are not taken as arrays.
    const std::string_view type_name = Py_TYPE(object.ptr())->tp_name;
    if (type_name != "numpy.ndarray") return false;
    nb::object ndim = nb::steal(PyObject_GetAttrString(object.ptr(), "ndim"));
    nb::object dtype = nb::steal(PyObject_GetAttrString(object.ptr(), "dtype"));
    // Attribute lookup failures are cleared and read as "not an object array", so this detection
    // never raises.
    if (!ndim.is_valid() || !dtype.is_valid()) {
        PyErr_Clear();
        return false;
    }
    nb::object kind = nb::steal(PyObject_GetAttrString(dtype.ptr(), "kind"));
    if (!kind.is_valid()) {
        PyErr_Clear();
        return false;
    }
    // Both conditions must hold: an object array of shape (3,) passes, while one of shape (3, 1)
    // or a float array fails.
    return PyLong_Check(ndim.ptr()) && PyLong_AsLong(ndim.ptr()) == 1 && PyUnicode_Check(kind.ptr()) &&
           PyUnicode_CompareWithASCIIString(kind.ptr(), "O") == 0;
}

ManyConstraints::Item plain_item(nb::handle object) { return {extract_arg<PyConstraint>(object), std::nullopt}; }

// (name, constraint), (constraint, name) or a constraint.
ManyConstraints::Item maybe_named(nb::handle object) {
    PyObject* raw = object.ptr();
    // A 2-tuple is tried as (str, constraint), then as (constraint, str); a 2-tuple that fits
    // neither is not tried as a bare constraint.
    if (PyTuple_Check(raw) && PyTuple_GET_SIZE(raw) == 2) {
        nb::handle first = PyTuple_GET_ITEM(raw, 0);
        nb::handle second = PyTuple_GET_ITEM(raw, 1);
        if (PyUnicode_Check(first.ptr()))
            if (auto constraint = try_arg<PyConstraint>(second)) return {std::move(*constraint), extract_text(first)};
        if (PyUnicode_Check(second.ptr()))
            if (auto constraint = try_arg<PyConstraint>(first)) return {std::move(*constraint), extract_text(second)};
    } else if (auto constraint = try_arg<PyConstraint>(object)) {
        return {std::move(*constraint), std::nullopt};
    }
    // Nothing fits: the conversions again, for their messages.
    UnionFailure failure("MaybeNamedVariants", {"NamedA", "NamedB", "Not"});
    attempt(failure, 0, [&] { return extract_pair(object, &extract_text, &extract_arg<PyConstraint>); });
    attempt(failure, 1, [&] { return extract_pair(object, &extract_arg<PyConstraint>, &extract_text); });
    attempt(failure, 2, [&] { return extract_arg<PyConstraint>(object); });
    failure.raise();
}

std::optional<ConstraintCollection> collection_copy(nb::handle object) {
    const PyConstraintCollection* source = find<PyConstraintCollection>(object);
    if (!source) return std::nullopt;
    // When the shared borrow is refused, nothing is returned, and extract_many_constraints then
    // reports READ_REFUSED for this object.
    TryBorrow borrow = TryBorrow::shared(*source);
    if (!borrow) return std::nullopt;
    return source->content.copy_out();
}

// For example, base "c" and i = 2 give "c_2".
std::string numbered(const std::string& base, std::size_t i) {
    std::string key = base;
    key += '_';
    append_decimal(key, i);
    return key;
}

// For example, base "c" and name "lim" give "c_lim".
std::string joined(const std::string& base, const std::string& name) {
    std::string key = base;
    key += '_';
    key += name;
    return key;
}

[[noreturn]] void refuse_lengths(std::size_t names, std::size_t constraints) {
    throw VexaModelError(ErrorKind::Internal, "names and constraints must have the same length (got " + decimal(names) +
                                                  ", expected " + decimal(constraints) + ")");
}

// Array items, converted and copied before anything is added.
void prepare_array(nb::handle array, const ManyNames& names, PreparedMany& prepared) {
    const Py_ssize_t length = PySequence_Size(array.ptr());
    // A negative size means a Python error is already set, and this rethrows it.
    if (length < 0) throw nb::python_error();
    const auto count = static_cast<std::size_t>(length);
    const auto* list = std::get_if<std::vector<std::string>>(&names);
    // Lengths are compared before any item is converted, so a mismatch leaves nothing partly
    // prepared.
    if (list && list->size() != count) refuse_lengths(list->size(), count);
    const auto* base = std::get_if<std::string>(&names);
    prepared.items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        nb::object item = nb::steal(PySequence_GetItem(array.ptr(), static_cast<Py_ssize_t>(i)));
        if (!item.is_valid()) throw nb::python_error();
        std::optional<SharedConstraint> constraint;
        // A failed conversion is re-raised as a Dtype model error whose text is "<type>:
        // <message>" and whose cause is the original error. Panics are resumed first, so they are
        // never wrapped.
        try {
            constraint = extract_arg<PyConstraint>(item);
        } catch (nb::python_error& error) {
            resume_if_panic(error);
            std::string text = type_qualname(error.value()) + ": " + exception_message(error.value());
            error.restore();
            throw error_with_current_cause(VexaModelError(ErrorKind::Dtype, std::move(text)));
        }
        std::optional<std::string> name;
        if (list) name = (*list)[i];
        // The names variant holds only one alternative, so at most one of these two assignments
        // runs; base "c" gives "c_0", "c_1", and so on.
        if (base) name = numbered(*base, i);
        // Each constraint is copied now, before any lock on the target is taken.
        prepared.items.emplace_back(copy_constraint(*constraint), std::move(name));
    }
}

}  // namespace

// The forms are recognised in order: object array, borrowable collection, list of plain
// constraints, then list of named items.
ManyConstraints extract_many_constraints(nb::handle object) {
    if (is_object_array(object)) return ManyConstraints{ManyConstraints::Form::Array, {}, nb::borrow(object), {}};
    if (std::optional<ConstraintCollection> copy = collection_copy(object))
        return ManyConstraints{ManyConstraints::Form::Collection, {}, {}, std::move(*copy)};
    UnionFailure failure("ConstraintsIn", {"CA", "CC", "CV", "NCV"});
    // These two attempts always raise; they only record why the object is neither an array nor a
    // collection, for the final message.
    attempt(failure, 0, [&]() -> int { raise_cast_error(object, "PyArray<T, D>"); });
    attempt(failure, 1, [&]() -> int {
        const PyConstraintCollection* source = find<PyConstraintCollection>(object);
        // A collection that was found but could not be borrowed is reported as READ_REFUSED
        // instead of as a type mismatch.
        if (source) raise(PyExc_RuntimeError, std::string(READ_REFUSED));
        raise_cast_error(object, "PyConstraintCollection");
    });
    // List is tried before Tagged, so a sequence of plain constraints is always given the List
    // form, even though Tagged would also accept it.
    if (auto items = attempt(failure, 2, [&] { return extract_list(object, &plain_item); }))
        return ManyConstraints{ManyConstraints::Form::List, std::move(*items), {}, {}};
    if (auto items = attempt(failure, 3, [&] { return extract_list(object, &maybe_named); }))
        return ManyConstraints{ManyConstraints::Form::Tagged, std::move(*items), {}, {}};
    failure.raise();
}

// Every Python failure except a panic becomes an empty result.
std::optional<ManyConstraints> try_many_constraints(nb::handle object) {
    try {
        return extract_many_constraints(object);
    } catch (nb::python_error& error) {
        resume_if_panic(error);
        return std::nullopt;
    }
}

ManyNames extract_many_names(nb::handle object) {
    if (object.is_none()) return std::monostate{};
    // A str is taken as one name before the sequence attempt, so it is never read as a sequence of
    // names.
    if (PyUnicode_Check(object.ptr())) return extract_text(object);
    UnionFailure failure("NameIn", {"S", "SV"});
    // This attempt fails here, because a str was handled above; it only records a message for the
    // final error.
    attempt(failure, 0, [&] { return extract_text(object); });
    if (auto names = attempt(failure, 1, [&] { return extract_list(object, &extract_text); })) return std::move(*names);
    failure.raise();
}

PreparedMany prepare_many(ManyConstraints& many, const ManyNames& names) {
    using Form = ManyConstraints::Form;
    PreparedMany prepared;
    const auto* list = std::get_if<std::vector<std::string>>(&names);
    const auto* base = std::get_if<std::string>(&names);
    // A names sequence is refused for these two forms before any length check.
    if (list && (many.form == Form::Collection || many.form == Form::Tagged))
        throw VexaModelError(ErrorKind::Internal,
                             "names sequence is not allowed when constraints are provided as ConstraintCollection "
                             "or as a sequence of (name, constraint)/(constraint, name) \nitems");
    switch (many.form) {
    case Form::Array: prepare_array(many.array, names, prepared); break;
    case Form::Collection:
        // The collection is handed on whole, with a single base name as its prefix, and items stay
        // empty.
        prepared.collection = std::move(many.collection);
        if (base) prepared.prefix = *base;
        break;
    case Form::List:
    case Form::Tagged:
        if (list && list->size() != many.items.size()) refuse_lengths(list->size(), many.items.size());
        prepared.items.reserve(many.items.size());
        for (std::size_t i = 0; i < many.items.size(); ++i) {
            const ManyConstraints::Item& item = many.items[i];
            std::optional<std::string> name;
            // Precedence is the names list, then the base name joined to the item's own name or to
            // its index, then the item's own name. For example, base "c" with items [("a", k1),
            // k2] gives "c_a" and "c_1".
            if (list)
                name = (*list)[i];
            else if (base)
                name = item.own_name ? joined(*base, *item.own_name) : numbered(*base, i);
            else
                name = item.own_name;
            prepared.items.emplace_back(copy_constraint(item.constraint), std::move(name));
        }
        break;
    }
    return prepared;
}

}  // namespace vexa::py
