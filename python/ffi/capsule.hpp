#pragma once
// Object capsules: handing a wrapped object to another native extension in
// this process, and taking one back, without copying or locking it.
//
// A capsule's pointer is a CapsulePayload, a record that foreign readers see
// with exactly this layout:
//
//     offset 0   share        the Shared<T> block (shared.hpp: strong count at
//                             offset 0, weak count at 8); the capsule owns one
//                             share of it
//     offset 8   name         the capsule's name, a NUL-terminated copy owned
//                             by the record and handed to the host as the name
//     offset 16  name length  its length in bytes, the NUL included
//
// The name is the only type check: a reader that finds the name it expects
// uses the share behind it without further tests, so each name below stands
// for one kind of share and is never used for another. The model's block
// travels under three names (the model pair and the two live views); the
// names keep those forms apart.
//
// Making and reading a capsule take one share each (an atomic increment);
// neither takes the object's lock.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/core/shared.hpp"
#include "engine/core/variable.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct CapsulePayload {
    void* share;
    char* name;
    std::size_t name_length;
};

static_assert(std::is_standard_layout_v<CapsulePayload>);
static_assert(sizeof(CapsulePayload) == 24 && alignof(CapsulePayload) == 8);
static_assert(offsetof(CapsulePayload, share) == 0 && offsetof(CapsulePayload, name) == 8 &&
              offsetof(CapsulePayload, name_length) == 16);

namespace capsule_name {
inline constexpr const char* BOUNDS = "builtins.capsule.PyBounds";
inline constexpr const char* VARIABLE_ENV = "builtins.capsule.PyVar";
inline constexpr const char* ENVIRONMENT = "builtins.capsule.PyEnvironment";
inline constexpr const char* EXPRESSION = "builtins.capsule.PyExprContent.Expr";
inline constexpr const char* EXPRESSION_VIEW = "builtins.capsule.PyExprContent.Model";
inline constexpr const char* CONSTRAINT = "builtins.capsule.PyConstraint";
inline constexpr const char* COLLECTION = "builtins.capsule.PyConstraintCollectionContent.Cc";
inline constexpr const char* COLLECTION_VIEW = "builtins.capsule.PyConstraintCollectionContent.Model";
inline constexpr const char* MODEL = "builtins.capsule.PyModel";
inline constexpr const char* METADATA = "builtins.capsule.PyModelMetadata";
inline constexpr const char* SOLUTION = "builtins.capsule.PySolution";
}  // namespace capsule_name

namespace capsule_detail {

// The record, its name and the host capsule around `block`; the host's
// exception (or MemoryError) when any of them cannot be made, leaving the
// share with the caller.
nb::object make_capsule(void* block, const char* name, PyCapsule_Destructor destructor);
// The record of a dying capsule, its name and the record freed; the share
// is the caller's to release. Null (reported as unraisable) for a capsule
// that has no readable record.
void* free_payload(PyObject* capsule) noexcept;

}  // namespace capsule_detail

// The destructor the host calls with a dying capsule carrying a share of T.
template <class T>
void release_capsule_payload(PyObject* capsule) noexcept {
    if (void* block = capsule_detail::free_payload(capsule)) Shared<T>::adopt(block);
}

// A new capsule named `name` owning the share it is given. If the capsule
// cannot be made the share goes with `share`.
template <class T>
nb::object new_object_capsule(Shared<T> share, const char* name) {
    nb::object capsule = capsule_detail::make_capsule(share.block(), name, &release_capsule_payload<T>);
    (void)share.into_raw();
    return capsule;
}

// The share block of a capsule named exactly `name`; the host's ValueError
// for any other name, or none.
void* capsule_block(nb::handle capsule, const char* name);
// The same, or null without an error.
void* try_capsule_block(nb::handle capsule, const char* name);

// A new share (a Shared<T>) of the block behind a capsule named `name`
// (see capsule_block).
template <class Handle>
Handle share_from_capsule(nb::handle capsule, const char* name) {
    return Handle::share(capsule_block(capsule, name));
}

// Arguments: exactly a capsule (not a subclass: the host's capsule type
// cannot be subclassed anyway), else the cast TypeError naming PyCapsule.
nb::handle extract_capsule(nb::handle object);
// A tuple of exactly two capsules, items in order.
struct CapsulePair {
    nb::handle first;
    nb::handle second;
};
CapsulePair extract_capsule_pair(nb::handle object);
// A tuple (variable id, capsule); the id is 0 .. 2^32-1.
struct IdCapsulePair {
    VarId id;
    nb::handle capsule;
};
IdCapsulePair extract_id_capsule_pair(nb::handle object);

}  // namespace vexa::py
