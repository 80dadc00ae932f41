// PyModel: construction, the class, and the variable methods.

#include "python/model/model.hpp"

#include "engine/unwind/decimal.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/bounds/bounds.hpp"
#include "python/environment/environment.hpp"
#include "python/errors/exceptions.hpp"
#include "python/ffi/objects.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"
#include "python/variable/variable.hpp"

namespace vexa::py {
namespace {

using namespace nb::literals;

// One bound argument as a side of lazy bounds; anything else is a TypeError.
std::optional<Bound> bound_argument(nb::handle value) {
    // Only a VexaModel error from the conversion becomes a TypeError with a fixed message; any
    // other error is rethrown as it is.
    try {
        return extract_bound_value(value);
    } catch (nb::python_error& error) {
        if (!error.matches(exception_class(ExcClass::VexaModel))) throw;
        raise(PyExc_TypeError, "Expected float, None, or 'Unbounded'");
    }
}

// A vtype of None means binary.
Vtype vtype_or_binary(nb::handle value) { return value.is_none() ? Vtype::Binary : extract_vtype(value); }

// Both sides None: the type's default bounds; else the sides as given.
std::optional<LazyBounds> lazy_bounds(const std::optional<Bound>& lower, const std::optional<Bound>& upper) {
    if (!lower && !upper) return std::nullopt;
    // When only one side is given, the other stays empty inside LazyBounds.
    return LazyBounds{lower, upper};
}

struct VariableRequest {
    Vtype vtype;
    std::optional<LazyBounds> bounds;
    bool with_fallback;
};

// Takes the write side for this single variable, so add_variables takes and releases the lock once
// per element. The fallback form passes nullopt as its last argument.
VarRef add_one(const PyModel& self, std::string_view name, const VariableRequest& request) {
    auto model = self.model->write();
    return request.with_fallback ? model->add_var_with_fallback(name, request.vtype, request.bounds, std::nullopt)
                                 : model->add_var(name, request.vtype, request.bounds);
}

// The axes of `add_variables`: a sequence (not a str) of sizes, else one size.
std::vector<std::size_t> extract_shape(nb::handle value) {
    // Each size is read as an unsigned 64-bit number and checked to fit size_t.
    auto size = [](nb::handle item) -> std::size_t { return checked_cast<std::size_t>(extract_u64(item)); };
    UnionFailure failure("Shape", {"Tuple", "Single"});
    try {
        // The sequence form is tried first; a plain integer then falls through to the single-size
        // form, and the errors of both forms are recorded.
        return extract_list(value, size);
    } catch (nb::python_error& error) {
        failure.record(0, error);
    }
    try {
        return {size(value)};
    } catch (nb::python_error& error) {
        failure.record(1, error);
    }
    failure.raise();
}

std::string delimiter_or_comma(nb::handle value) { return value.is_none() ? std::string(",") : extract_text(value); }

// Element count; zero when an axis is zero; overflow is a fault.
std::size_t element_count(const std::vector<std::size_t>& axes) {
    // Example: axes (2,0,3) give 0, though 2*3 is still checked for overflow. Empty axes give 1, a
    // zero-dimensional shape with one element.
    std::size_t count = 1;
    bool empty = false;
    for (std::size_t axis : axes) {
        if (axis == 0) {
            empty = true;
            continue;
        }
        // The product must also fit Py_ssize_t, since it later sizes a numpy array.
        check(!__builtin_mul_overflow(count, axis, &count) && count <= static_cast<std::size_t>(PY_SSIZE_T_MAX),
              "the shape's element count overflows");
    }
    return empty ? 0 : count;
}

nb::object add_variables(const PyModel& self, std::string& name, std::vector<std::size_t>& axes, Vtype vtype,
                         std::optional<Bound>& lower, std::optional<Bound>& upper, bool with_fallback,
                         std::string& delimiter) {
    // The count is computed first, so an overflowing shape faults before any variable is added.
    const std::size_t count = element_count(axes);
    const VariableRequest request{vtype, lazy_bounds(lower, upper), with_fallback};
    nb::list elements;
    std::vector<std::size_t> index(axes.size(), 0);
    std::string element_name;
    // Names are the base name followed by the indices joined by the delimiter. Name "x", shape
    // (2,3) and "," give x0,0 x0,1 x0,2 x1,0 x1,1 x1,2; an empty shape gives the single name "x".
    for (std::size_t k = 0; k < count; ++k) {
        element_name = name;
        for (std::size_t a = 0; a < index.size(); ++a) {
            if (a != 0) element_name += delimiter;
            append_decimal(element_name, index[a]);
        }
        elements.append(make_variable(add_one(self, element_name, request)));
        // Row-major: the last axis moves fastest.
        for (std::size_t a = index.size(); a-- > 0;) {
            // Like an odometer: an axis that reaches its size goes back to 0 and carries into the
            // one before it.
            if (++index[a] < axes[a]) break;
            index[a] = 0;
        }
    }
    nb::module_ numpy = nb::module_::import_("numpy");
    // A flat numpy object array is filled from the list by slice assignment and then reshaped to
    // the axes; the fill is skipped when there are no elements.
    nb::object flat = numpy.attr("empty")(count, "dtype"_a = numpy.attr("object_"));
    if (count != 0) flat[nb::slice(nb::none(), nb::none(), nb::none())] = elements;
    // PyTuple_SET_ITEM steals the reference that release() hands over, so each size is owned by
    // the tuple.
    nb::tuple shape = nb::steal<nb::tuple>(PyTuple_New(static_cast<Py_ssize_t>(axes.size())));
    for (std::size_t a = 0; a < axes.size(); ++a)
        PyTuple_SET_ITEM(shape.ptr(), static_cast<Py_ssize_t>(a), nb::int_(axes[a]).release().ptr());
    return flat.attr("reshape")(shape);
}

PyModel create(std::optional<std::string>& name, Sense sense, std::optional<ArcEnv>& env) {
    // Precedence is the explicit env, then the active environment if there is one, then a new
    // default environment.
    ArcEnv environment = env ? std::move(*env) : active_environment_if_any().value_or(ArcEnv::make_default());
    return PyModel::from(Model(std::move(name), sense, std::move(environment)));
}

}  // namespace

PyModel PyModel::from(Model model) {
    // The Instance base is default-built; the model gets a fresh lock and a new empty metadata
    // map.
    return PyModel{{}, SharedModel::make(std::in_place, std::move(model)), new_metadata()};
}

PyModel PyModel::snapshot() const {
    // The copy is made under a temporary read guard that ends with this statement, before the new
    // lock is built.
    Model copy = *model->read();
    return from(std::move(copy));
}

nb::object make_model(Model model) { return make_object(PyModel::from(std::move(model))); }
nb::object make_model(PyModel model) { return make_object(std::move(model)); }

void bind_model_variables(nb::class_<PyModel>& cls) {
    using Self = const PyModel&;
    // The three add methods share the same bound parsers, shown as "..." by default; vtype
    // defaults to binary.
    auto lower = defaulted_param("lower", "...", &bound_argument);
    auto upper = defaulted_param("upper", "...", &bound_argument);
    auto vtype = none_default_param("vtype", &vtype_or_binary);
    cls.def(changing_method(
                "add_variable",
                [](PyModel& self, std::string& name, Vtype type, std::optional<Bound>& lo, std::optional<Bound>& up) {
                    return make_variable(add_one(self, name, {type, lazy_bounds(lo, up), false}));
                },
                text("name"), vtype, lower, upper))
        .def(changing_method(
            "add_variable_with_fallback",
            [](PyModel& self, std::string& name, Vtype type, std::optional<Bound>& lo, std::optional<Bound>& up) {
                // Identical to add_variable except that with_fallback is true.
                return make_variable(add_one(self, name, {type, lazy_bounds(lo, up), true}));
            },
            text("name"), vtype, lower, upper))
        .def(changing_method(
            "add_variables",
            [](PyModel& self, std::string& name, std::vector<std::size_t>& axes, Vtype type, std::optional<Bound>& lo,
               std::optional<Bound>& up, bool with_fallback, std::string& delimiter) {
                return add_variables(self, name, axes, type, lo, up, with_fallback, delimiter);
            },
            text("name"), param("shape", &extract_shape), vtype, lower, upper,
            defaulted_param("with_fallback", "False",
                            [](nb::handle v) { return v.is_none() ? false : extract_bool(v); }),
            none_default_param("delimiter", &delimiter_or_comma)))
        .def(method(
            "get_variable", [](Self self, std::string& name) { return make_variable(self.model->read()->var(name)); },
            text("name")))
        .def(method("variables", [](Self self) { return variable_list(self.model->read()->vars()); }))
        .def(method("vtypes",
                    [](Self self) {
                        std::vector<Vtype> found = self.model->read()->vtypes();
                        nb::list out;
                        for (Vtype v : found) out.append(to_python(v));
                        return out;
                    }))
        .def(getter("environment",
                    [](Self self) { return make_environment(ArcEnv(self.model->read()->environment())); }))
        .def(getter("num_variables", [](Self self) { return self.model->read()->num_variables(); }));
}

void bind_model(nb::module_& module) {
    auto cls = declare_class<PyModel>();
    cls.def(constructor(create,
                        param("name",
                              [](nb::handle v) -> std::optional<std::string> {
                                  if (v.is_none()) return std::nullopt;
                                  return extract_text(v);
                              }),
                        param("sense", &extract_sense), param("env", [](nb::handle v) -> std::optional<ArcEnv> {
                            if (v.is_none()) return std::nullopt;
                            return extract_arg<PyEnvironment>(v);
                        })));
    // The class parts are bound one after another before the capsule pair, and finish_class then
    // adds the class to the module.
    bind_model_variables(cls);
    bind_model_parts(cls);
    bind_model_general(cls);
    bind_model_stored(cls);
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
