// quicksum(iterable, start=None): the sum of expressions, variables and
// numbers, built by in-place addition into one accumulator.

#include <cctype>
#include <exception>

#include "engine/core/env_check.hpp"
#include "engine/core/operand.hpp"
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
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

bool names_an_array(nb::handle iterable) {
    nb::object name =
        nb::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(Py_TYPE(iterable.ptr())), "__name__"));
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
    if (const auto* v = find<PyVariable>(object)) return v->var.env();
    if (const auto* e = find<PyExpression>(object)) return of_expression(*e);
    if (nb::object carried = nb::steal(PyObject_GetAttrString(object.ptr(), "_expr")); carried.is_valid())
        return of_expression(find_or_raise<PyExpression>(carried));
    clear_unless_panic();
    if (nb::object carried = nb::steal(PyObject_GetAttrString(object.ptr(), "_v")); carried.is_valid())
        return find_or_raise<PyVariable>(carried).var.env();
    clear_unless_panic();
    return std::nullopt;
}

// An entry as an operand: exact built-in types first, then the carried
// attributes, then the general operand conversion.
Operand operand_of(nb::handle object) {
    PyObject* raw = object.ptr();
    if (PyFloat_CheckExact(raw) || PyLong_CheckExact(raw) || Py_TYPE(raw) == bound_class<PyExpression> ||
        find<PyVariable>(object))
        if (std::optional<Operand> operand = try_operand(object)) return std::move(*operand);
    if (nb::object carried = nb::steal(PyObject_GetAttrString(raw, "_expr")); carried.is_valid())
        return extract_arg<PyExpression>(carried);
    clear_unless_panic();
    if (nb::object carried = nb::steal(PyObject_GetAttrString(raw, "_v")); carried.is_valid())
        return extract_arg<PyVariable>(carried);
    clear_unless_panic();
    return extract_operand(object);
}

void add_entry(const ExprContent& accumulator, nb::handle object) {
    Operand operand = operand_of(object);
    guarded([&] { apply_in_place(Op::Add, accumulator, operand); });
}

// The items of a sum are read to the end of the iterable before anything is
// converted or added, as the sum is specified; an exception raised by the
// iterable is kept in its place and ends the reading.
//
// Items that no caller can watch being added are added as they are read, so
// a long sum does not hold all its temporaries at once: numbers of the exact
// types float and int, variables, and expressions of the exact class that
// nothing but the iterable's own reference holds (the temporaries of
// `c[i] * x[i]`; their content is taken over, not copied). This runs only
// into an accumulator no caller can see, and only until the first item that
// needs user code to convert or could be observed later: from there on every
// item is kept and added after the reading, in order. A failure of an early
// addition is kept too and raised where the specified order reaches it.
class Summation {
public:
    // `environment`: the accumulator's, or none when the items decide it.
    // `early`: whether items may be added as they are read.
    Summation(std::optional<ArcEnv> environment, bool early) : early_(early), infer_(!environment) {
        if (environment) accumulator_.emplace(std::move(*environment));
    }

    void read(nb::handle iterable) {
        nb::object iterator = nb::steal(PyObject_GetIter(iterable_source(iterable).ptr()));
        if (!iterator.is_valid()) throw nb::python_error();
        Py_ssize_t hint = PyObject_LengthHint(iterator.ptr(), 0);
        if (hint < 0) {
            clear_unless_panic();
            hint = 0;
        }
        reserve_reported(kept_, hint);
        while (PyObject* raw = PyIter_Next(iterator.ptr())) {
            nb::object item = nb::steal(raw);
            if (early_ && kept_.empty() && !failure_ && add_early(item)) continue;
            kept_.push_back(std::move(item));
        }
        if (PyErr_Occurred()) iteration_failure_.emplace();
    }

    // The sum into the caller's `start` (every item kept, none added early).
    nb::object into(const ExprContent& start) {
        for (const nb::object& item : kept_) add_entry(start, item);
        raise_iteration_failure();
        return make_object(PyExpression{{}, start});
    }

    // The sum into an accumulator of its own.
    nb::object result() {
        if (infer_) choose_environment();
        if (failure_) std::rethrow_exception(failure_);
        ExprContent sum = ExprContent::own(std::move(*accumulator_));
        for (const nb::object& item : kept_) add_entry(sum, item);
        raise_iteration_failure();
        return make_object(PyExpression{{}, std::move(sum)});
    }

private:
    // Adds an item of the early kinds; false for any other item.
    bool add_early(nb::handle item) {
        PyObject* raw = item.ptr();
        if (PyFloat_CheckExact(raw)) {
            add_number(PyFloat_AS_DOUBLE(raw));
            return true;
        }
        if (PyLong_CheckExact(raw)) {
            const double value = PyLong_AsDouble(raw);
            if (value == -1.0 && PyErr_Occurred()) {
                PyErr_Clear();
                return false;
            }
            add_number(value);
            return true;
        }
        if (const PyVariable* v = find<PyVariable>(item)) {
            add_guarded(v->var.env(), [&](Expression& acc) { add_assign(acc, v->var); });
            return true;
        }
        if (Py_TYPE(raw) == bound_class<PyExpression> && Py_REFCNT(raw) == 1) {
            const PyExpression* e = find<PyExpression>(item);
            if (!e || e->borrow.exclusively_borrowed()) return false;
            const SharedExpression* own = e->content.own_expression();
            if (!own || own->strong_count() != 1) return false;
            Expression taken =
                guarded([&] { return e->content.write([](Expression& held) { return std::move(held); }); });
            const ArcEnv env = taken.env();
            add_guarded(env, [&](Expression& acc) { add_assign(acc, std::move(taken)); });
            return true;
        }
        return false;
    }

    void add_number(double value) {
        if (accumulator_)
            add_assign(*accumulator_, value);
        else
            pending_ = value + pending_;  // as add_assign adds into the offset
    }

    template <class Add>
    void add_guarded(const ArcEnv& env, Add&& add) {
        if (!accumulator_) accumulator_.emplace(env, pending_);
        if (infer_) {
            if (!first_env_) first_env_ = env;
            last_env_ = env;
        }
        try {
            guarded([&] { add(*accumulator_); });
        } catch (...) {
            failure_ = std::current_exception();
        }
    }

    // The environment of a sum without start or active environment: the
    // last item that carries one decides. The items added early carry theirs
    // without user code; the kept ones are examined in order, so their
    // errors, and then an exception of the iterable, come first. The items
    // added early went into the environment of the first of them: when that
    // is not the deciding one, that item's addition is the first to fail.
    void choose_environment() {
        std::optional<ArcEnv> found = last_env_;
        for (const nb::object& item : kept_)
            if (std::optional<ArcEnv> env = environment_of(item)) found = std::move(env);
        raise_iteration_failure();
        if (!found) raise(ExcClass::StartCannotBeInferred, "start cannot be inferred and no active environment found.");
        if (!first_env_) {
            accumulator_.emplace(std::move(*found), pending_);
            return;
        }
        if (!guarded([&] { return same_env(*first_env_, *found); }))
            throw VexaModelError(ErrorKind::DifferentEnvironments);
    }

    void raise_iteration_failure() {
        if (!iteration_failure_) return;
        iteration_failure_->restore();
        throw nb::python_error();
    }

    bool early_;
    bool infer_;
    std::optional<Expression> accumulator_;
    double pending_ = 0.0;
    std::optional<ArcEnv> first_env_;
    std::optional<ArcEnv> last_env_;
    std::exception_ptr failure_;
    std::vector<nb::object> kept_;
    std::optional<nb::python_error> iteration_failure_;
};

nb::object quicksum(nb::handle iterable, nb::handle start) {
    if (start.is_valid() && !start.is_none()) {
        // The start object is the caller's, and the iterable may watch it:
        // every item is read before the first addition.
        ExprContent accumulator = convert_argument("start", [&] { return extract_arg<PyExpression>(start); });
        Summation sum(std::nullopt, false);
        sum.read(iterable);
        return sum.into(accumulator);
    }
    Summation sum(active_environment_if_any(), true);
    sum.read(iterable);
    return sum.result();
}

constexpr shell::Parameter QUICKSUM_PARAMETERS[] = {{"iterable", nullptr, false}, {"start", "None", false}};
constexpr shell::Signature QUICKSUM_SIGNATURE{"quicksum()", QUICKSUM_PARAMETERS, 2};

PyObject* quicksum_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return object_frame([&] {
        PyObject* bound[2];
        shell::bind_arguments(QUICKSUM_SIGNATURE, args, nargs, kwnames, bound);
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
