#pragma once
// PyVariable: a variable reference (an environment share and the id). Name,
// type and bounds are read from the environment on every access.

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

// The variable an operand is, without building any error (operators).
const PyVariable* find_var_arg(nb::handle object, nb::object& holder);

void bind_variable(nb::module_& module);
void bind_variable_ops(nb::class_<PyVariable>& cls);

}  // namespace vexa::py
