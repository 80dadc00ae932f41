#pragma once
// PyEnvironment and the per-thread active environment.

#include <optional>

#include "engine/core/arc_env.hpp"
#include "python/utils/classes.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct PyEnvironment : Instance {
    static constexpr ClassId CLASS = ClassId::Environment;
    ArcEnv env;
    const ArcEnv& arg_value() const { return env; }
};

nb::object make_environment(ArcEnv env);

// The calling thread's active environment, if one is set.
std::optional<ArcEnv> active_environment_if_any();
// The same; PyNoActiveEnvironmentFoundError "no active environment found."
// when none is set.
ArcEnv active_environment();

void bind_environment(nb::module_& module);
// encode/serialize and decode/deserialize (stored.cpp).
void bind_environment_stored(nb::class_<PyEnvironment>& cls);

}  // namespace vexa::py
