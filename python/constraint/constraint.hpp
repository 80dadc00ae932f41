#pragma once
// PyConstraint: one share of a locked core Constraint, and the one builder
// behind its constructor and the comparisons of expressions and variables.

#include <optional>
#include <string>

#include "engine/core/constraint.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "python/expression/content.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using SharedConstraint = Shared<Locked<Constraint>>;

struct PyConstraint : Instance {
    static constexpr ClassId CLASS = ClassId::Constraint;
    SharedConstraint constraint;
    const SharedConstraint& arg_value() const { return constraint; }
};

// A new block holding `constraint`, with one share and a free lock.
SharedConstraint share_constraint(Constraint constraint);
// A copy of the constraint (sharing its environment), under its read side.
Constraint copy_constraint(const SharedConstraint& constraint);
// A new PyConstraint (exactly that class) holding `constraint`.
nb::object make_constraint(Constraint constraint);

// lhs <cmp> rhs: expression operands are copied (the left one first), the
// right operand is taken to the left side, numbers to the right one. Two
// numbers are refused with PyVexaModelError.
Constraint build_constraint(const Operand& lhs, const Operand& rhs, Comparator comparator,
                            std::optional<std::string> name);

// The right operand of ==, <= and >=: an operand, else an (operand, str)
// pair; nothing when neither fits (the operator answers NotImplemented).
struct ComparisonOperand {
    Operand operand;
    std::optional<std::string> name;
};
std::optional<ComparisonOperand> try_comparison_operand(nb::handle object);

void bind_constraint(nb::module_& module);

}  // namespace vexa::py
