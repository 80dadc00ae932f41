#pragma once
// PyModelSpecs: a fixed `Specs` value (no lock, no handle). Models report
// theirs through `get_specs`; callers state requirements with it.

#include "engine/types/specs.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyModelSpecs : Instance {
    static constexpr ClassId CLASS = ClassId::ModelSpecs;
    Specs specs;
    const Specs& arg_value() const { return specs; }
};

nb::object make_specs(Specs specs);

void bind_specs(nb::module_& module);

}  // namespace vexa::py
