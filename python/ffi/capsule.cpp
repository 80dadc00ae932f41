/*
 * Creates and reads the capsules whose record layout capsule.hpp lays down. make_capsule copies
 * the name into the heap and hands that copy to the host as the capsule's name. It gives up
 * ownership of the copy and the record only after PyCapsule_New succeeds, so on failure both are
 * freed by their unique_ptrs. free_payload, run from the destructor, frees the name and the record
 * and returns the share for the caller to release. try_capsule_block asks PyCapsule_IsValid first,
 * so a wrong name gives null with no Python error set.
 */
#include "python/ffi/capsule.hpp"

#include <cstring>
#include <memory>

#include "engine/unwind/fault.hpp"
#include "python/args/sequence.hpp"
#include "python/utils/classes.hpp"

namespace vexa::py {
namespace capsule_detail {

nb::object make_capsule(void* block, const char* name, PyCapsule_Destructor destructor) {
    check(block != nullptr, "capsule of an empty handle");
    // length counts the NUL, so a five-character name copies six bytes, and six is stored as
    // name_length.
    const std::size_t length = std::strlen(name) + 1;
    std::unique_ptr<char[]> copy(new char[length]);
    std::memcpy(copy.get(), name, length);
    auto record = std::make_unique<CapsulePayload>(CapsulePayload{block, copy.get(), length});
    // The record's own copy is the name the host keeps, so the name query and
    // the record agree on one address.
    PyObject* capsule = PyCapsule_New(record.get(), record->name, destructor);
    if (!capsule) throw nb::python_error();
    (void)copy.release();
    (void)record.release();
    return nb::steal(capsule);
}

void* free_payload(PyObject* capsule) noexcept {
    // Whatever name the capsule bears now finds its record.
    const char* name = PyCapsule_GetName(capsule);
    auto* record = static_cast<CapsulePayload*>(PyCapsule_GetPointer(capsule, name));
    if (!record) {
        PyErr_WriteUnraisable(capsule);
        return nullptr;
    }
    void* block = record->share;
    delete[] record->name;
    delete record;
    return block;
}

}  // namespace capsule_detail

void* capsule_block(nb::handle capsule, const char* name) {
    auto* record = static_cast<CapsulePayload*>(PyCapsule_GetPointer(capsule.ptr(), name));
    if (!record) throw nb::python_error();
    check(record->share != nullptr, "capsule without a shared object");
    return record->share;
}

void* try_capsule_block(nb::handle capsule, const char* name) {
    if (!PyCapsule_IsValid(capsule.ptr(), name)) return nullptr;
    return capsule_block(capsule, name);
}

nb::handle extract_capsule(nb::handle object) {
    if (!PyCapsule_CheckExact(object.ptr())) raise_cast_error(object, "PyCapsule");
    return object;
}

CapsulePair extract_capsule_pair(nb::handle object) {
    auto [first, second] = extract_pair(object, &extract_capsule, &extract_capsule);
    return {first, second};
}

IdCapsulePair extract_id_capsule_pair(nb::handle object) {
    auto [id, capsule] = extract_pair(object, &extract_u32, &extract_capsule);
    return {id, capsule};
}

}  // namespace vexa::py
