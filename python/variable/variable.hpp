#pragma once
// PyVariable: a variable reference (an environment share and the id). Name,
// type and bounds are read from the environment on every access.

#include <vector>

#include "engine/core/var_ref.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyVariable : Instance {
    static constexpr ClassId CLASS = ClassId::Variable;
    VarRef var;
    const VarRef& arg_value() const { return var; }
};

nb::object make_variable(VarRef var);
// A new list of PyVariable, one per reference.
nb::list variable_list(std::vector<VarRef> vars);

void bind_variable(nb::module_& module);
void bind_variable_ops(nb::class_<PyVariable>& cls);

}  // namespace vexa::py
