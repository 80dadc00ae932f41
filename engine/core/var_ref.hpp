#pragma once
// VarRef: a variable reference, a share of its environment's handle plus the
// variable's 32-bit id.
//
// A reference keeps its environment alive, not its variable: after the
// variable is removed every accessor fails with VariableNotExisting (the id
// in decimal). Ids are never reused, so a dead reference never names another
// variable. Each accessor takes the environment's read side once.
//
// Ordering (<, <=>) is by id only, for references of one environment.
// Equality (==) is the system's: equal ids and the one-sided content test of
// the environments, so it may hold one way and not the other; use
// `same_variable` for identity (same environment id and same id).

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/arc_env.hpp"
#include "engine/core/bounds.hpp"
#include "engine/core/variable.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

class VarRef {
public:
    // Does not look the id up.
    VarRef(ArcEnv env, VarId id) noexcept : env_(std::move(env)), id_(id) {}

    const ArcEnv& env() const noexcept { return env_; }
    VarId id() const noexcept { return id_; }
    // The environment id (never fails; does not look at the variable).
    EnvId env_id() const { return env_.id(); }

    // Fails with VariableNotExisting when the variable was removed.
    void check_living() const;
    std::string name() const;
    Vtype vtype() const;
    Bounds bounds() const;
    // A copy of the whole record.
    Variable to_variable() const;
    // The inversion partner as recorded (not checked for existence), or none.
    std::optional<VarRef> inverted() const;
    // SipHash-1-3 (zero keys) of the name's bytes followed by 0xFF.
    std::uint64_t hash() const;
    // Whether `value` lies within the variable's bounds.
    bool evaluate(double value) const;

    // "Var(id={}, env_id={})".
    std::string debug() const;
    // "Var({})" with the name, or "<deleted>".
    std::string display() const;

    // Same environment (by id) and same variable id.
    bool same_variable(const VarRef& other) const { return id_ == other.id_ && env_id() == other.env_id(); }

    bool operator==(const VarRef& other) const;
    std::strong_ordering operator<=>(const VarRef& other) const noexcept { return id_ <=> other.id_; }

private:
    ArcEnv env_;
    VarId id_;
};

// The hash that `VarRef::hash` gives for a variable named `name`.
std::uint64_t variable_name_hash(std::string_view name) noexcept;

}  // namespace vexa
