#include "python/bounds/bounds.hpp"

#include <string>

#include "engine/io/bounds_text.hpp"
#include "python/args/arg_error.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/errors/exceptions.hpp"
#include "python/utils/guard.hpp"

namespace vexa::py {
namespace {

const ClassSpec UNBOUNDED{"PyUnbounded", "PyUnbounded()", Subclassing::Allowed};
const ClassSpec BOUNDS{"PyBounds", "PyBounds(lower=..., upper=...)", Subclassing::Final, Exposure::Module, true};

constexpr const char* UNBOUNDED_TOKEN = "builtins.capsule.unbounded";

nb::handle unbounded_class() {
    static nb::handle cls = nb::type<PyUnbounded>();
    return cls;
}

nb::object bound_to_python(const std::optional<Bound>& side) {
    if (!side) return nb::none();
    if (!side->is_bounded()) return nb::borrow(unbounded_class());
    return nb::float_(side->value());
}

bool sides_equal(const std::optional<Bound>& a, const std::optional<Bound>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || *a == *b;
}

}  // namespace

LazyBounds to_lazy(const SharedBounds& content) {
    auto guard = content->read();
    if (const auto* concrete = std::get_if<Bounds>(&guard.get())) return LazyBounds{concrete->lower, concrete->upper};
    return std::get<LazyBounds>(guard.get());
}

nb::object make_bounds(BoundsContent content) {
    PyBounds bounds;
    bounds.content = SharedBounds::make(std::move(content));
    return nb::cast(std::move(bounds));
}

bool is_unbounded_marker(nb::handle object) {
    if (object.is(unbounded_class())) return true;
    const PyUnbounded* instance = instance_of<PyUnbounded>(object);
    return instance && !instance->borrow.exclusively_borrowed();
}

std::optional<Bound> extract_bound_value(nb::handle object) {
    if (object.is(unbounded_class())) return Bound::unbounded();
    if (object.is_none()) return std::nullopt;
    try {
        return Bound::bounded(extract_float(object));
    } catch (nb::python_error&) {
        // The float conversion's own error is not reported.
    }
    if (is_unbounded_marker(object)) return Bound::unbounded();
    raise(ExcClass::VexaModel, "Expected float, None, or 'Unbounded'");
}

SharedBounds extract_bounds_arg(nb::handle object) {
    return extract_with_fallback<PyBounds>(object, "_b", "Expected (Py)Bounds",
                                           [](const PyBounds& bounds) { return bounds.content; });
}

void bind_unbounded(nb::module_& module) {
    auto cls = declare_class<PyUnbounded>(UNBOUNDED);
    cls.def("__init__",
            [](PyUnbounded*) {
                guarded([] {
                    raise(ExcClass::VexaModel, "Unbounded cannot be instantiated directly. Use the `Unbounded` type.");
                });
            })
        .def("__str__", [](const PyUnbounded& self) {
            SharedBorrow borrow(self);
            return guarded([] { return "Unbounded"; });
        })
        .def("__repr__", [](const PyUnbounded& self) {
            SharedBorrow borrow(self);
            return guarded([] { return "Unbounded"; });
        })
        .def("_to_capsule", [](const PyUnbounded& self) {
            SharedBorrow borrow(self);
            return guarded([] { return UNBOUNDED_TOKEN; });
        })
        .def_static(
            "_from_capsule",
            [](nb::handle capsule) {
                std::string text = convert_argument("capsule", [&] { return extract_text(capsule); });
                return guarded([&] {
                    if (text != UNBOUNDED_TOKEN)
                        throw VexaModelError(ErrorKind::Internal, "unknown unbounded capsule: " + text);
                    // An instance of exactly PyUnbounded, made without its constructor.
                    return nb::cast(PyUnbounded{});
                });
            },
            param("capsule"));
    finish_class(module, cls, UNBOUNDED);
}

void bind_bounds(nb::module_& module) {
    auto cls = declare_class<PyBounds>(BOUNDS);
    cls.def(
           "__init__",
           [](PyBounds* self, nb::handle lower, nb::handle upper) {
               std::optional<Bound> low = extract_bound_value(lower);
               std::optional<Bound> up = extract_bound_value(upper);
               guarded([&] { new (self) PyBounds{{}, SharedBounds::make(LazyBounds{low, up})}; });
           },
           param("lower") = nb::none(), param("upper") = nb::none())
        .def_prop_ro("lower",
                     [](const PyBounds& self) {
                         SharedBorrow borrow(self);
                         return guarded([&] { return bound_to_python(to_lazy(self.content).lower); });
                     })
        .def_prop_ro("upper",
                     [](const PyBounds& self) {
                         SharedBorrow borrow(self);
                         return guarded([&] { return bound_to_python(to_lazy(self.content).upper); });
                     })
        .def_static("integer", [] { return guarded([] { return make_bounds(default_bounds(Vtype::Integer)); }); })
        .def_static("real", [] { return guarded([] { return make_bounds(default_bounds(Vtype::Real)); }); })
        .def_static("binary", [] { return guarded([] { return make_bounds(default_bounds(Vtype::Binary)); }); })
        .def_static("spin", [] { return guarded([] { return make_bounds(default_bounds(Vtype::Spin)); }); })
        .def(
            "__eq__",
            [](const PyBounds& self, nb::handle other) -> nb::object {
                if (self.borrow.exclusively_borrowed()) return not_implemented();
                SharedBounds other_content;
                try {
                    other_content = extract_bounds_arg(other);
                } catch (nb::python_error&) {
                    return not_implemented();
                }
                SharedBorrow borrow(self);
                return guarded([&] {
                    LazyBounds mine = to_lazy(self.content);
                    LazyBounds theirs = to_lazy(other_content);
                    return nb::bool_(sides_equal(mine.lower, theirs.lower) && sides_equal(mine.upper, theirs.upper));
                });
            },
            param("other"))
        .def(
            "__ne__",
            [](nb::handle self, nb::handle other) {
                return !truth_of_equality(self, other);
            },
            param("other"))
        .def("__str__",
             [](const PyBounds& self) {
                 SharedBorrow borrow(self);
                 return guarded([&] {
                     std::string out;
                     auto guard = self.content->read();
                     std::visit([&](const auto& content) { fmt(out, content, FormatOpt::py()); }, guard.get());
                     return out;
                 });
             })
        .def("__repr__", [](const PyBounds& self) {
            SharedBorrow borrow(self);
            return guarded([&] {
                std::string out;
                auto guard = self.content->read();
                std::visit([&](const auto& content) { dbg(out, content, FormatOpt::py()); }, guard.get());
                return out;
            });
        });
    finish_class(module, cls, BOUNDS);
}

}  // namespace vexa::py
