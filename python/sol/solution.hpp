#pragma once
// PySolution: a share of a locked core Solution.
//
// Every member reads or changes the solution under its lock; values handed
// to Python are copies (NumPy arrays are filled while the read lock is held).
// A solution computed by a member is wrapped in a new handle of its own.

#include <string>
#include <variant>

#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"
#include "engine/core/solution.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

using SharedSolution = Shared<Locked<Solution>>;

struct PySolution : Instance {
    static constexpr ClassId CLASS = ClassId::Solution;
    SharedSolution solution;

    static PySolution from(Solution solution);
    const SharedSolution& arg_value() const { return solution; }
};

nb::object make_solution(Solution solution);

// A str, else a variable argument; else TypeError "keys have to be 'str' or 'Variable'".
VarKey extract_var_key(nb::handle object);

void bind_solution(nb::module_& module);
// The constructor (constructor.cpp).
void bind_solution_constructor(nb::class_<PySolution>& cls);
// Statistics, selection and column changes (selection.cpp).
void bind_solution_selection(nb::class_<PySolution>& cls);
// The static builders (builders.cpp).
void bind_solution_builders(nb::class_<PySolution>& cls);
// encode/serialize and decode/deserialize (stored.cpp).
void bind_solution_stored(nb::class_<PySolution>& cls);

}  // namespace vexa::py
