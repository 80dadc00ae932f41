/*
 * Exposes the engine's model requirements to Python as PyModelSpecs, which wraps one Specs value.
 * The constructor turns each of six nullable arguments into an optional field, and each getter
 * turns an unset field back into None. Type sets arrive as Python lists and go back out as lists
 * of fresh enumeration objects. `satisfies` compares against another PyModelSpecs's Specs, and
 * `__str__` and `__repr__` share the Python-style text formatting.
 */
#include "python/specs/specs.hpp"

#include "engine/io/specs_text.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Each list element goes through extract_vtype (extract_ctype below), so an element that is not a
// member raises while the list is still being read, before any set exists.
VtypeSet to_vtype_set(nb::handle value) { return to_enumset(extract_list(value, &extract_vtype)); }
CtypeSet to_ctype_set(nb::handle value) { return to_enumset(extract_list(value, &extract_ctype)); }

// A list of new enumeration objects, one per member, in member order.
template <class Set>
nb::object members_of(const std::optional<Set>& set) {
    // An unset set gives None, not an empty list, so Python can tell "no restriction given" apart
    // from an explicitly empty set.
    if (!set) return nb::none();
    nb::list out;
    set->for_each([&](auto member) { out.append(to_python(member)); });
    return out;
}

// Same rule for the numeric limits: nullopt becomes None, any other value becomes a Python int,
// which holds every uint64 value exactly.
nb::object optional_int(const std::optional<std::uint64_t>& value) {
    if (!value) return nb::none();
    return nb::int_(*value);
}

// The optionals arrive already filled by the nullable_param converters, with None as nullopt.
// Specs is built by positional aggregate initialisation, so this argument order must follow the
// declaration order of Specs's fields.
PyModelSpecs create(std::optional<Sense>& sense, std::optional<VtypeSet>& vtypes, std::optional<CtypeSet>& constraints,
                    std::optional<std::uint64_t>& max_degree, std::optional<std::uint64_t>& max_constraint_degree,
                    std::optional<std::uint64_t>& max_num_variables) {
    return PyModelSpecs{{}, Specs{sense, vtypes, constraints, max_degree, max_constraint_degree, max_num_variables}};
}

// fmt appends to `out`, which starts empty, so the result is exactly the formatted specs.
std::string printed(const PyModelSpecs& self) {
    std::string out;
    fmt(out, self.specs, FormatOpt::py());
    return out;
}

}  // namespace

nb::object make_specs(Specs specs) { return make_object(PyModelSpecs{{}, std::move(specs)}); }

void bind_specs(nb::module_& module) {
    using Self = const PyModelSpecs&;
    // All methods and getters are chained onto the declared class before finish_class registers it
    // in the module.
    auto cls = declare_class<PyModelSpecs>();
    // Each of the six parameters is required and may be None (field unset).
    cls.def(constructor(create, nullable_param("sense", &extract_sense), nullable_param("vtypes", &to_vtype_set),
                        nullable_param("constraints", &to_ctype_set), nullable_param("max_degree", &extract_u64),
                        nullable_param("max_constraint_degree", &extract_u64),
                        nullable_param("max_num_variables", &extract_u64)))
        .def(getter(
            "sense",
            [](Self self) -> nb::object { return self.specs.sense ? to_python(*self.specs.sense) : nb::none(); }))
        .def(getter("vtypes", [](Self self) { return members_of(self.specs.vtypes); }))
        .def(getter("constraints", [](Self self) { return members_of(self.specs.constraints); }))
        .def(getter("max_degree", [](Self self) { return optional_int(self.specs.max_degree); }))
        .def(getter("max_constraint_degree", [](Self self) { return optional_int(self.specs.max_constraint_degree); }))
        .def(getter("max_num_variables", [](Self self) { return optional_int(self.specs.max_num_variables); }))
        .def(method(
            "satisfies", [](Self self, const Specs& other) { return self.specs.satisfies(other); },
            arg<PyModelSpecs>("other")))
        .def(method("__str__", printed))
        .def(method("__repr__", printed));
    finish_class(module, cls);
}

}  // namespace vexa::py
