/*
 * Binds the Python classes for bounds and the unbounded marker, and converts single bound
 * arguments. A PyBounds shares a locked BoundsContent holding either concrete or lazy bounds.
 * Readers go through to_lazy, which takes the read lock and presents both forms as lazy bounds, so
 * getters and equality treat them alike. The Unbounded class object itself marks an unbounded
 * side. Its constructor always raises, but instances can be rebuilt through _from_capsule, and
 * is_unbounded_marker accepts both the class and instances.
 */
#include "python/bounds/bounds.hpp"

#include <string>

#include "engine/io/bounds_text.hpp"
#include "python/errors/exceptions.hpp"
#include "python/ffi/objects.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

constexpr const char* UNBOUNDED_TOKEN = "builtins.capsule.unbounded";

nb::handle unbounded_class() {
    // The class handle is looked up once and cached in a function-local static.
    static nb::handle cls = nb::type<PyUnbounded>();
    return cls;
}

nb::object bound_to_python(const std::optional<Bound>& side) {
    if (!side) return nb::none();
    // An unbounded side is returned as the class object, not as an instance.
    if (!side->is_bounded()) return nb::borrow(unbounded_class());
    return nb::float_(side->value());
}

bool sides_equal(const std::optional<Bound>& a, const std::optional<Bound>& b) {
    if (a.has_value() != b.has_value()) return false;
    // Two absent sides are equal. Two present sides compare their Bound values.
    return !a || *a == *b;
}

}  // namespace

LazyBounds to_lazy(const SharedBounds& content) {
    auto guard = content->read();
    // Concrete bounds become lazy bounds with both sides set. The result is a copy made while the
    // guard holds the read lock.
    if (const auto* concrete = std::get_if<Bounds>(&guard.get())) return LazyBounds{concrete->lower, concrete->upper};
    return std::get<LazyBounds>(guard.get());
}

nb::object make_bounds(BoundsContent content) {
    PyBounds bounds;
    bounds.content = SharedBounds::make(std::move(content));
    return make_object(std::move(bounds));
}

bool is_unbounded_marker(nb::handle object) {
    if (object.is(unbounded_class())) return true;
    return find<PyUnbounded>(object) != nullptr;
}

std::optional<Bound> extract_bound_value(nb::handle object) {
    // The checks run in order: the marker class, then None, then a number, and only then a marker
    // instance.
    if (object.is(unbounded_class())) return Bound::unbounded();
    if (object.is_none()) return std::nullopt;
    try {
        // For example, the int 2 is accepted through __index__ and gives Bound::bounded(2.0).
        return Bound::bounded(extract_float(object));
    } catch (nb::python_error& error) {
        // The float conversion's own error is not reported.
        resume_if_panic(error);
    }
    // An Unbounded instance is accepted only after the float conversion has failed. Anything else
    // raises the model error.
    if (is_unbounded_marker(object)) return Bound::unbounded();
    raise(ExcClass::VexaModel, "Expected float, None, or 'Unbounded'");
}

namespace {

constexpr auto PRINTED = [](std::string& out, const auto& value) { fmt(out, value, FormatOpt::py()); };
constexpr auto DEBUG_TEXT = [](std::string& out, const auto& value) { dbg(out, value, FormatOpt::py()); };

template <class Write>
std::string text_of(const SharedBounds& content, Write write) {
    std::string out;
    auto guard = content->read();
    // The visited lambda picks the writer for whichever alternative the content holds, all under
    // the read lock.
    std::visit([&](const auto& value) { write(out, value); }, guard.get());
    return out;
}

bool bounds_equal(const PyBounds& self, const SharedBounds& other) {
    LazyBounds mine = to_lazy(self.content);
    LazyBounds theirs = to_lazy(other);
    // Because both sides go through to_lazy, concrete and lazy bounds with the same sides compare
    // equal.
    return sides_equal(mine.lower, theirs.lower) && sides_equal(mine.upper, theirs.upper);
}

nb::object default_bounds_of(Vtype vtype) { return make_bounds(default_bounds(vtype)); }

}  // namespace

void bind_unbounded(nb::module_& module) {
    auto cls = declare_class<PyUnbounded>();
    auto unbounded_text = [](const PyUnbounded&) { return "Unbounded"; };
    cls.def(constructor([]() -> PyUnbounded {
           raise(ExcClass::VexaModel, "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
       }))
        .def(method("__str__", unbounded_text))
        .def(method("__repr__", unbounded_text))
        .def(method("_to_capsule", [](const PyUnbounded&) { return UNBOUNDED_TOKEN; }))
        .def(static_method(
            "_from_capsule",
            [](std::string& token) {
                // Only the exact token that _to_capsule returns is accepted. Any other raises an
                // internal-kind error naming the token.
                if (token != UNBOUNDED_TOKEN)
                    throw VexaModelError(ErrorKind::Internal, "unknown unbounded capsule: " + token);
                // An instance of exactly PyUnbounded, made without its constructor.
                return make_object(PyUnbounded{});
            },
            text("capsule")));
    finish_class(module, cls);
}

void bind_bounds(nb::module_& module) {
    auto cls = declare_class<PyBounds>();
    using Self = const PyBounds&;
    cls
        .def(constructor(
            [](std::optional<Bound>& lower, std::optional<Bound>& upper) {
                // The arguments keep the caller's form: a None side stays absent in the lazy
                // bounds.
                return PyBounds{{}, SharedBounds::make(LazyBounds{lower, upper})};
            },
            defaulted_param("lower", "...", extract_bound_value), defaulted_param("upper", "...", extract_bound_value)))
        .def(getter("lower", [](Self self) { return bound_to_python(to_lazy(self.content).lower); }))
        .def(getter("upper", [](Self self) { return bound_to_python(to_lazy(self.content).upper); }))
        .def(static_method("integer", [] { return default_bounds_of(Vtype::Integer); }))
        .def(static_method("real", [] { return default_bounds_of(Vtype::Real); }))
        .def(static_method("binary", [] { return default_bounds_of(Vtype::Binary); }))
        .def(static_method("spin", [] { return default_bounds_of(Vtype::Spin); }))
        .def(operator_method("__eq__", bounds_equal, operand("other", &try_arg<PyBounds>)))
        .def("__ne__", &not_equal<PyBounds>, positional())
        .def(method("__str__", [](Self self) { return text_of(self.content, PRINTED); }))
        .def(method("__repr__", [](Self self) { return text_of(self.content, DEBUG_TEXT); }));
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
