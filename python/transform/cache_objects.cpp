// Python objects kept in analysis caches: the engine copies and drops them
// through these hooks. A copy may happen on a path that does not hold the
// interpreter lock, so `retain` takes it for that moment. A release without
// the lock (a cache dropped on such a path) is deferred: the reference waits
// in a list that the next hook running under the lock empties.

#include <mutex>
#include <vector>

#include "python/transform/results.hpp"

namespace vexa::py {
namespace {

std::mutex pending_mutex;
std::vector<PyObject*>& pending() {
    static auto* objects = new std::vector<PyObject*>();
    return *objects;
}

void release_pending() {
    std::vector<PyObject*> objects;
    {
        std::lock_guard lock(pending_mutex);
        if (pending().empty()) return;
        objects.swap(pending());
    }
    for (PyObject* object : objects) Py_DECREF(object);
}

void retain_held(void* object) {
    release_pending();
    Py_INCREF(static_cast<PyObject*>(object));
}

void retain(void* object) {
    PyGILState_STATE state = PyGILState_Ensure();
    retain_held(object);
    PyGILState_Release(state);
}

void release(void* object) {
    // After the interpreter has finished, the object is gone with it.
    if (!Py_IsInitialized()) return;
    if (PyGILState_Check()) {
        release_pending();
        Py_DECREF(static_cast<PyObject*>(object));
        return;
    }
    std::lock_guard lock(pending_mutex);
    pending().push_back(static_cast<PyObject*>(object));
}

}  // namespace

void install_cache_object_hooks() { install_opaque_hooks(OpaqueHooks{retain, retain_held, release}); }

AnalysisCacheElement object_element(nb::handle object) {
    Py_INCREF(object.ptr());
    return OpaqueObject::adopt(object.ptr());
}

}  // namespace vexa::py
