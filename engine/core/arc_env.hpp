#pragma once
// ArcEnv: the shared, locked handle to an Environment.
//
// Every variable reference, expression, constraint and model holds one.
// Copying the handle shares the same environment (it never copies it); the
// environment goes with the last share. The block is a Shared<Locked<...>>,
// so its counters sit where capsules expect them.
//
// Each operation below takes the environment's reader-writer state once, on
// the side noted, and gives it back before returning. Conflicts never wait:
// they throw LockConflict (rw_state.hpp). Callers that need several reads in
// one go take `read()` / `write()` themselves and work on the Environment.
//
// Two handles denote the same environment exactly when their ids are equal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"

namespace vexa {

class VarRef;

class ArcEnv {
public:
    using Handle = Shared<Locked<Environment>>;

    // A handle to a new empty environment with a new id.
    static ArcEnv make_default();
    // A handle to `env` (which keeps its id).
    explicit ArcEnv(Environment env);
    // A handle around an existing share (capsules).
    explicit ArcEnv(Handle handle);

    const Handle& handle() const noexcept { return handle_; }

    // Direct access for callers that do several things under one lock.
    ReadGuard<Environment> read() const { return locked().read(); }
    WriteGuard<Environment> write() const { return locked().write(); }

    // Environment::none_removed, read without the lock (its mark is atomic):
    // every store of a model asks.
    bool none_removed() const { return locked().unguarded().none_removed(); }

    // R: the environment id.
    EnvId id() const;
    // R: the number of variables.
    std::size_t len() const;
    // R: one reference per variable, in insertion order.
    std::vector<VarRef> vars() const;
    // R: whether a variable bears `name`.
    bool contains(std::string_view name) const;
    // R: the reference of the variable named `name`; VariableNotExisting.
    VarRef lookup(std::string_view name) const;
    // R: that variable's type; VariableNotExisting.
    Vtype vtype_of(std::string_view name) const;
    // R (held throughout): `names` ordered by variable id, stably. Fewer than
    // two names come back unlooked-at; an unknown name is an internal fault.
    std::vector<std::string> sort(std::vector<std::string> names) const;

    // W: the environment's insertions; errors come back unchanged.
    VarRef insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds = std::nullopt) const;
    VarRef insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                                const std::optional<std::vector<std::uint64_t>>& fallback) const;
    VarRef insert_inverted(const VarRef& binary) const;
    // W: removes the variable of `var` (only its id is used; it must exist).
    void remove(const VarRef& var) const;

    // The inversion operator `~` of a variable of this environment: a Binary
    // gives its InvertedBinary partner (created on first use, under W, with
    // the link re-checked there so two inversions never make two partners),
    // an InvertedBinary the Binary it inverts. Fails with VariableNotExisting
    // (removed), UnsupportedOperation("not") (Spin, Integer, Real),
    // InvalidInversion (InvertedBinary without partner) or VariableExists.
    VarRef invert(const VarRef& var) const;

    // R: a handle to an independent copy with a new id.
    ArcEnv deep_clone() const;

    // R (both, readers share): one-sided content test, every variable of
    // this has a namesake in `other` with the same type and bounds
    // (Environment::contents_within). O(1) for a handle to this environment.
    bool equal_contents(const ArcEnv& other) const;

    // Whether both handles share one block (no lock taken).
    bool same_handle(const ArcEnv& other) const noexcept { return handle_.same(other.handle_); }
    std::uint64_t strong_count() const noexcept { return handle_.strong_count(); }

private:
    // The locked environment; a moved-from handle is an internal fault.
    Locked<Environment>& locked() const {
        check(static_cast<bool>(handle_), "use of a moved-from environment handle");
        return *handle_;
    }

    Handle handle_;
};

}  // namespace vexa

#include "engine/core/var_ref.hpp"
