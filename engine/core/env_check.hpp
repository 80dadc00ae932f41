#pragma once
// The environment check of every operation that combines two objects.

#include <initializer_list>

#include "engine/core/arc_env.hpp"
#include "engine/error/error.hpp"

namespace vexa {

// Whether both handles denote one environment: equal environment ids, each
// read under its own environment's read side, one after the other. Handles
// sharing one block are the same environment without a lock.
inline bool same_env(const ArcEnv& a, const ArcEnv& b) { return a.same_handle(b) || a.id() == b.id(); }

// Throws DifferentEnvironments unless both handles denote one environment.
inline void require_same_env(const ArcEnv& a, const ArcEnv& b) {
    if (!same_env(a, b)) throw VexaModelError(ErrorKind::DifferentEnvironments);
}

// Throws VariableNotExisting (the id in decimal) for the first of `ids` that
// `env` does not hold, all read under one read side.
inline void require_living(const ArcEnv& env, std::initializer_list<VarId> ids) {
    const auto reading = env.read();
    for (VarId id : ids) (void)reading->get(id);
}

}  // namespace vexa
