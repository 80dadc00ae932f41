#pragma once
// A stand-in for a Python object in the analysis cache: counts the
// references the engine takes and gives back through the opaque hooks.

#include "engine/transform/opaque.hpp"

namespace vexa {

struct OpaqueCounter {
    int references = 0;
    int retained = 0;
    int retained_held = 0;

    // A new slot owning one reference.
    OpaqueObject slot() {
        install();
        ++references;
        return OpaqueObject::adopt(this);
    }

    static void install() {
        install_opaque_hooks(OpaqueHooks{
            [](void* object) {
                auto* counter = static_cast<OpaqueCounter*>(object);
                ++counter->references;
                ++counter->retained;
            },
            [](void* object) {
                auto* counter = static_cast<OpaqueCounter*>(object);
                ++counter->references;
                ++counter->retained_held;
            },
            [](void* object) { --static_cast<OpaqueCounter*>(object)->references; },
        });
    }
};

}  // namespace vexa
