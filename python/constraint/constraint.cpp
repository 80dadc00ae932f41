/*
 * Binds the Python Constraint class over a shared, locked core constraint, and supplies the
 * helpers that create, copy and build such constraints for the collection and comparison code. The
 * constructor builds a constraint from two operands, a comparator and an optional name, then
 * places it in a fresh share. Getters and methods take the constraint's read guard for the whole
 * call, and only the name setter takes the write guard. Equality and equal_contents hold both read
 * guards, the receiver's first, and compare through the core's eq or equal_contents.
 */
#include "python/constraint/constraint.hpp"

#include "engine/core/operand.hpp"
#include "engine/io/constraint_text.hpp"
#include "python/errors/exceptions.hpp"
#include "python/expression/bindings.hpp"
#include "python/ffi/objects.hpp"
#include "python/types/enums.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Both __str__ and __repr__ use this, so they give the same text; the read guard is held while the
// constraint is formatted.
std::string printed(const PyConstraint& self) {
    std::string out;
    auto guard = self.constraint->read();
    fmt(out, *guard, FormatOpt::py());
    return out;
}

// The body of == for two constraints: both read, the receiver first.
bool identical(const PyConstraint& self, const SharedConstraint& other) {
    // Both guards stay alive until the comparison returns, so neither constraint can change while
    // it is compared.
    auto mine = self.constraint->read();
    auto theirs = other->read();
    return mine->eq(*theirs);
}

// The new Python object holds the only share of a freshly built constraint, and the optional name
// is moved into it.
PyConstraint create(Operand& lhs, Operand& rhs, Comparator comparator, std::optional<std::string>& name) {
    return PyConstraint{{}, share_constraint(build_constraint(lhs, rhs, comparator, std::move(name)))};
}

}  // namespace

SharedConstraint share_constraint(Constraint constraint) {
    // The constraint is moved into the new block, so the caller's value is consumed.
    return SharedConstraint::make(std::in_place, std::move(constraint));
}

// The guard lives only for this statement, so the returned value is detached from later writes
// through other shares.
Constraint copy_constraint(const SharedConstraint& constraint) { return *constraint->read(); }

nb::object make_constraint(Constraint constraint) {
    return make_object(PyConstraint{{}, share_constraint(std::move(constraint))});
}

Constraint build_constraint(const Operand& lhs, const Operand& rhs, Comparator comparator,
                            std::optional<std::string> name) {
    // Two numbers are refused here with a user-facing error, so the following check covers only an
    // internal invariant and is not reached from Python input.
    if (std::holds_alternative<double>(lhs) && std::holds_alternative<double>(rhs))
        raise(ExcClass::VexaModel, "cannot create a constraint from two numerical values.");
    std::optional<ConstraintSides> sides = constraint_sides(lhs, rhs);
    check(sides.has_value(), "constraint sides of two numbers");
    return Constraint(std::move(sides->lhs), comparator, sides->rhs, std::move(name));
}

// A bare operand is tried first; otherwise only an exact 2-item tuple of (operand, str) fits. For
// example, (x, 5) gives nothing because its second item is not a str.
std::optional<ComparisonOperand> try_comparison_operand(nb::handle object) {
    if (std::optional<Operand> bare = try_operand(object)) return ComparisonOperand{std::move(*bare), std::nullopt};
    PyObject* raw = object.ptr();
    if (!PyTuple_Check(raw) || PyTuple_GET_SIZE(raw) != 2) return std::nullopt;
    std::optional<Operand> operand = try_operand(nb::handle(PyTuple_GET_ITEM(raw, 0)));
    if (!operand) return std::nullopt;
    nb::handle name = PyTuple_GET_ITEM(raw, 1);
    // A non-str name gives nothing rather than an error, so the operator can still answer
    // NotImplemented.
    if (!PyUnicode_Check(name.ptr())) return std::nullopt;
    return ComparisonOperand{std::move(*operand), extract_text(name)};
}

void bind_constraint(nb::module_& module) {
    using Self = const PyConstraint&;
    auto cls = declare_class<PyConstraint>();
    // The lhs getter wraps the side in a new expression object, while rhs is returned as the core
    // value.
    cls.def(constructor(create, param("lhs", &extract_operand), param("rhs", &extract_operand),
                        param("cmp", &extract_comparator), optional_param("name", &extract_text)))
        .def(getter("lhs", [](Self self) { return make_expression(self.constraint->read()->lhs()); }))
        .def(getter("rhs", [](Self self) { return self.constraint->read()->rhs(); }))
        .def(getter("comparator", [](Self self) { return to_python(self.constraint->read()->comparator()); }))
        // The name is the constraint's, behind its own lock: assigning it
        // borrows the instance shared.
        .def(property(
            "name", [](Self self) { return self.constraint->read()->name(); },
            [](Self self, std::string& name) { self.constraint->write()->set_name(std::move(name)); }, text("name")))
        .def(method(
            "equal_contents",
            [](Self self, const SharedConstraint& other) {
                auto mine = self.constraint->read();
                auto theirs = other->read();
                return mine->equal_contents(*theirs);
            },
            arg<PyConstraint>("other")))
        .def(operator_method("__eq__", identical, operand("other", &try_arg<PyConstraint>)))
        .def("__ne__", &not_equal<PyConstraint>, positional())
        .def(method("__str__", printed))
        .def(method("__repr__", printed));
    // Capsules are attached before finish_class, so they are in place when the class is finished.
    bind_capsules(cls);
    finish_class(module, cls);
}

}  // namespace vexa::py
