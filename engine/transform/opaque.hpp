#pragma once
// OpaqueObject: one counted reference to an object the engine does not know
// (a Python object that a pass written in Python left in the analysis
// cache). The engine only copies and drops it; the binding layer installs,
// once, the three operations that do that for real:
//
//   retain        take one more reference, making sure the interpreter lock is
//                 held for that moment (a copy may happen on any path)
//   retain_held   the same when the caller already holds the lock
//   release       give one reference back; the binding layer defers it when
//                 the lock is not held
//
// A slot can only be made after the hooks are installed, so every slot in
// existence has them.

#include <utility>

namespace vexa {

struct OpaqueHooks {
    void (*retain)(void* object);
    void (*retain_held)(void* object);
    void (*release)(void* object);
};

// Installs the hooks for the life of the process; a second installation must
// give the same hooks (the binding layer's module may be imported again).
void install_opaque_hooks(const OpaqueHooks& hooks);

class OpaqueObject {
public:
    // Takes over one reference to `object`, which must not be null.
    static OpaqueObject adopt(void* object);

    OpaqueObject(const OpaqueObject& other);
    OpaqueObject(OpaqueObject&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    OpaqueObject& operator=(const OpaqueObject& other);
    OpaqueObject& operator=(OpaqueObject&& other) noexcept;
    ~OpaqueObject();

    // A copy for a caller that holds the interpreter lock.
    OpaqueObject clone_held() const;

    // The object, borrowed; null only in a moved-from slot.
    void* get() const noexcept { return object_; }

    // Two slots are equal when they hold the same object.
    bool operator==(const OpaqueObject& other) const noexcept { return object_ == other.object_; }

private:
    explicit OpaqueObject(void* object) noexcept : object_(object) {}
    void* object_;
};

}  // namespace vexa
