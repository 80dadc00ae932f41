/*
 * Holds the hook table that the binding layer installs and routes every retain and release of an
 * OpaqueObject through it; adopt checks that the table exists, so the destructor can read it
 * without checking.
 */
#include "engine/transform/opaque.hpp"

#include <atomic>

#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Written once, before any slot exists; read on every copy and drop.
std::atomic<const OpaqueHooks*> installed{nullptr};

const OpaqueHooks& hooks() {
    const OpaqueHooks* current = installed.load(std::memory_order_acquire);
    check(current != nullptr, "opaque object used before its hooks were installed");
    return *current;
}

}  // namespace

void install_opaque_hooks(const OpaqueHooks& given) {
    check(given.retain && given.retain_held && given.release, "opaque object hooks incomplete");
    // The function-local static keeps the first installation only; each later call is compared
    // against it and must match.
    static const OpaqueHooks kept = given;
    check(kept.retain == given.retain && kept.retain_held == given.retain_held && kept.release == given.release,
          "opaque object hooks installed twice with different functions");
    installed.store(&kept, std::memory_order_release);
}

OpaqueObject OpaqueObject::adopt(void* object) {
    check(object != nullptr, "opaque object slot made from a null object");
    // Called only for its check, so adopt fails before wrapping anything when no hooks are
    // installed.
    hooks();
    return OpaqueObject(object);
}

OpaqueObject::OpaqueObject(const OpaqueObject& other) : object_(other.object_) {
    if (object_) hooks().retain(object_);
}

OpaqueObject& OpaqueObject::operator=(const OpaqueObject& other) {
    if (this != &other) {
        // Copy-and-swap: the copy retains the new object, then its destructor releases the object
        // this slot held before.
        OpaqueObject copy(other);
        std::swap(object_, copy.object_);
    }
    return *this;
}

OpaqueObject& OpaqueObject::operator=(OpaqueObject&& other) noexcept {
    if (this != &other) {
        OpaqueObject taken(std::move(other));
        std::swap(object_, taken.object_);
    }
    return *this;
}

OpaqueObject::~OpaqueObject() {
    // Only a slot made after installation can hold an object.
    if (object_) installed.load(std::memory_order_acquire)->release(object_);
}

// Retains through retain_held rather than retain; a moved-from slot yields another empty slot.
OpaqueObject OpaqueObject::clone_held() const {
    if (object_) hooks().retain_held(object_);
    return OpaqueObject(object_);
}

}  // namespace vexa
