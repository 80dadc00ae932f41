#pragma once
// A model and a solution that touch every part of their stored records: the
// seeds of the stored-form tests.

#include <string>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/solution.hpp"

namespace vexa::testing {

// x binary with ~x, y integer from -3, z real, s spin; a quadratic and a
// higher-order term; one named constraint and one with a generated name.
inline Model seed_model() {
    Model m(std::string("m"), Sense::Max);
    const VarId x = m.add_var("x", Vtype::Binary).id();
    m.environment().invert(VarRef(m.environment(), x));
    const VarId y = m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(-3), Bound::unbounded()}).id();
    const VarId z = m.add_var("z", Vtype::Real).id();
    const VarId s = m.add_var("s", Vtype::Spin).id();
    Expression objective(m.environment(), 0.5);
    objective.linear_mut().add(x, 1.0);
    objective.ensure_quadratic().add(y, z, -2.0);
    const VarId term[] = {x, y, s};
    objective.ensure_higher_order().add(term, 3.0);
    m.set_objective(objective);
    Expression lhs(m.environment(), 1.0);
    lhs.linear_mut().add(z, 4.0);
    m.constraints_mut().add_constraint(Constraint(lhs, Comparator::Ge, 2.0, std::string("k")));
    m.constraints_mut().add_constraint(Constraint(objective, Comparator::Le, 7.0));
    return m;
}

// Columns of the four kinds over three samples, with objective values, a
// timing and check results.
inline Solution seed_solution() {
    Solution s = Solution::with_sense(Sense::Min);
    s.add_binary("x", std::vector<double>{1, 0, 1});
    s.add_spin("s", std::vector<double>{1, -1, -1});
    s.add_integer("n", std::vector<double>{3, -2, 0});
    s.add_real("r", {0.5, 2.25, -1.0});
    s.counts = {3, 1, 2};
    s.obj_values = std::vector<double>{1.5, -0.75, 0.0};
    s.timing = Timing{Instant{1700000000, 5}, Instant{1700000001, 0}, 0.25};
    s.constraints.insert("k", Flags{true, false, true});
    s.variable_bounds.insert("x", Flags{true, true, false});
    return s;
}

}  // namespace vexa::testing
