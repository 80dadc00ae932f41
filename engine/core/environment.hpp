#pragma once
// Environment: the registry of one model's variables.
//
// It hands out 32-bit variable ids (never reusing one, even after a removal),
// keeps each variable's record under its id in insertion order, finds
// variables by name, and carries a process-wide unique 64-bit id. It has no
// lock of its own: it is shared behind the reader-writer state of `ArcEnv`
// (arc_env.hpp, included at the end of this header, which also brings
// `VarRef`).
//
// Lookups by id and by name are O(1); insertion is amortised O(1); removal is
// O(n) because the later entries move up to keep their order.
//
// Every failing operation leaves the environment exactly as it was.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/bounds.hpp"
#include "engine/containers/position_table.hpp"
#include "engine/core/variable.hpp"
#include "engine/types/vtype.hpp"

namespace vexa {

// Takes the next environment id from the process-wide counter (starting at
// 0, one atomic step). Every new, deep-cloned or decoded environment does.
EnvId take_environment_id() noexcept;

class Environment {
public:
    struct Entry {
        VarId id;
        Variable variable;
    };

    // An empty environment with a new id.
    Environment();
    Environment(Environment&&) noexcept = default;
    Environment& operator=(Environment&&) noexcept = default;
    // Copies keep the id, so they are made only through deep_clone.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() = default;

    // An environment rebuilt from stored records (decoders), with a new id.
    // The entries keep their order. Throws VexaModelError(Decoding) when the
    // records break the registry's rules: a repeated id or name, an id not
    // below `next_idx`, or a partner link naming an id not below `next_idx`.
    static Environment from_records(std::vector<Entry> entries, VarId next_idx);

    // An independent copy with a new id: same variables, ids, order, next id.
    Environment deep_clone() const;

    EnvId id() const noexcept { return id_; }
    // The id the next inserted variable receives.
    VarId next_idx() const noexcept { return next_idx_; }
    // Whether every id handed out is still held: exactly when no variable
    // was removed, as ids are never reused. The mark behind it only ever
    // turns false, under the write side, and is atomic: a caller without
    // the lock may read it (ArcEnv::none_removed).
    bool none_removed() const noexcept { return removal_.none_removed.load(std::memory_order_acquire); }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    // The variables in insertion order.
    const std::vector<Entry>& entries() const noexcept { return entries_; }

    // Makes room for `count` variables in all, so that adding that many
    // grows no array or index on the way.
    void reserve(std::size_t count);

    // Adds a variable; returns its id. Checks, in this order: the name rules
    // (VariableNameInvalid), a taken name (VariableExists), the bounds
    // (InvalidBounds). Fails with Internal when the 32-bit ids are used up.
    VarId insert(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds = std::nullopt);

    // As insert; when the name is taken, retries once with the name followed
    // by "_" and the short-id encoding of `fallback` (or, when none is given,
    // of the id that holds the name).
    VarId insert_with_fallback(std::string_view name, Vtype vtype, const std::optional<LazyBounds>& bounds,
                               const std::optional<std::vector<std::uint64_t>>& fallback);

    // Adds "~name" as the InvertedBinary partner of the Binary variable `binary`
    // and links both records. InvalidInversion for another type, VariableExists
    // when "~name" is taken. `binary` must be present (internal fault).
    VarId insert_inverted(VarId binary);

    // Whether an id / a name is present.
    bool contains(VarId id) const noexcept { return find_position(id).has_value(); }
    bool contains(std::string_view name) const noexcept { return find_position(name).has_value(); }
    // The position in entries() of an id / a name, if present.
    std::optional<std::uint32_t> find_position(VarId id) const noexcept;
    std::optional<std::uint32_t> find_position(std::string_view name) const noexcept;

    // The id that bears `name`, if any.
    std::optional<VarId> id_of(std::string_view name) const noexcept;
    // The id that bears `name`; VariableNotExisting (with the name) otherwise.
    VarId lookup(std::string_view name) const;
    // The type of the variable named `name`; VariableNotExisting (the name).
    Vtype vtype_of(std::string_view name) const;

    // The record of `id`, or null when absent. Never throws.
    const Variable* try_get(VarId id) const noexcept;
    // The record of `id`; VariableNotExisting (the id in decimal) otherwise.
    const Variable& get(VarId id) const;
    // The record of `id`, which must be present (internal fault otherwise).
    const Variable& operator[](VarId id) const;

    // Sets the inversion link of `id` (which must be present). The only
    // change a record sees after insertion; serves the inversion operator.
    void set_partner(VarId id, VarId partner);

    // The partner of `binary_or_inverted` for the inversion operator, taken
    // under the caller's write access: an existing link is returned as it
    // is; a Binary without partner gets one through insert_inverted. An
    // InvertedBinary without partner fails with InvalidInversion; Spin,
    // Integer and Real fail with UnsupportedOperation("not"), an absent id
    // with VariableNotExisting.
    VarId partner_or_insert_inverted(VarId binary_or_inverted);

    // Removes `id` (which must be present; internal fault otherwise). The
    // later entries keep their order; next_idx and partner links stay.
    void remove(VarId id);
    // Removes every id of `ids` (each present and listed once; internal fault
    // otherwise) in one pass over the entries, which keep their order.
    void remove_many(std::span<const VarId> ids);

    // Whether both hold the same state: id, records (partners included,
    // bounds compared as numbers), names and next_idx.
    bool identical(const Environment& other) const;

    // One-sided content test: every variable of this has a namesake in
    // `other` with the same type and bounds (compared as numbers, so a NaN
    // bound matches nothing, even in this environment itself). When it
    // holds and `counterparts` is given, that gets the namesakes' ids by
    // this environment's positions.
    bool contents_within(const Environment& other, std::vector<VarId>* counterparts = nullptr) const;
    // contents_within(*this) without the walk: no bound is NaN.
    bool contents_within_itself() const noexcept { return nan_bounded_ == 0; }

private:
    Environment(EnvId id, VarId next_idx);
    // Adds `entry` at the end and indexes it. Unless the caller has `checked`
    // that its id and name are free, a taken one gives false and no change.
    bool push(Entry entry, bool checked);
    // Appends a record under next_idx_ (checked by the caller).
    VarId append(Variable variable);
    // The hash of the key at a position, for the indexes' growth and removal.
    auto id_hash_at() const noexcept;
    auto name_hash_at() const noexcept;
    // The position of `id`, which must be present (internal fault otherwise).
    std::size_t position_of(VarId id) const;
    void check_ids_left() const;

    // The records in insertion order; both indexes point into it.
    std::vector<Entry> entries_;
    PositionTable by_id_;
    PositionTable by_name_;
    EnvId id_;
    VarId next_idx_ = 0;
    // Whether every entry's id is its position, as it stays while variables
    // are only appended and none is removed: lookups by id then need no probe.
    bool ids_are_positions_ = true;
    // The number of entries with a NaN bound, each unequal to itself.
    std::size_t nan_bounded_ = 0;
    // none_removed, as a mark that moves and copies with the environment.
    struct RemovalMark {
        std::atomic<bool> none_removed{true};
        RemovalMark() = default;
        RemovalMark(const RemovalMark& other) noexcept
            : none_removed(other.none_removed.load(std::memory_order_acquire)) {}
        RemovalMark& operator=(const RemovalMark& other) noexcept {
            set(other.none_removed.load(std::memory_order_acquire));
            return *this;
        }
        void set(bool none) noexcept { none_removed.store(none, std::memory_order_release); }
    };
    static_assert(std::atomic<bool>::is_always_lock_free);
    RemovalMark removal_;
};

// Why `name` breaks the name rules, or nothing when it is valid.
std::optional<std::string_view> variable_name_problem(std::string_view name) noexcept;

// `name` with each character outside the name rules' set (ASCII letters and
// digits, '_', ',', '(' and ')') replaced by one '_', whatever its length in
// UTF-8; a valid name comes back unchanged. The rule on the first character
// is the caller's: a name derived from another text (a constraint's name,
// say) starts with its prefix's letter.
std::string legal_variable_name(std::string_view name);

}  // namespace vexa

#include "engine/core/arc_env.hpp"
