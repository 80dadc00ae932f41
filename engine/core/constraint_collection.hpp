#pragma once
// ConstraintCollection: constraints under unique names, in insertion order.
//
// The collection decides the key of every constraint it adopts: the name the
// caller gives, else "c{size}" for a constraint whose name was generated (the
// next free "c{size+1}", ... when that one is taken after a removal), else
// the constraint's own name. Keys obey the constraint-name rules, and every
// adopted constraint carries its key as its name with `auto_name` cleared.
// Once "c{size}" has been found taken, the collection follows which numbers
// its keys "c{n}" take, so that the next free one costs a few word reads, not
// a probe of every taken key.
//
// Lookups by key go through a hash index and are O(1); appending is
// amortised O(1). Removal keeps the order and costs the entry wherever it
// stands, not the entries after it (KeyedSlots); a position is reached in
// O(1), or O(log n) while removed entries wait to be dropped. The collection
// holds no environment handle and does not check that its constraints share
// one environment.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/containers/keyed_slots.hpp"
#include "engine/containers/number_set.hpp"
#include "engine/containers/segmented_array.hpp"
#include "engine/core/constraint.hpp"
#include "engine/core/substitute.hpp"

namespace vexa {

// Constraints with the names to add them under (none: the collection chooses).
using NamedConstraints = std::vector<std::pair<Constraint, std::optional<std::string>>>;

class ConstraintCollection {
public:
    struct Entry {
        std::string key;
        Constraint constraint;
    };
    // In segments: a vector of constraints would move every one of them at
    // each doubling, which costs about as much as adding them.
    using Entries = KeyedSlots<Entry, &Entry::key, &Entry::constraint, SegmentedArray<Entry, 256>>;
    // A left side that a substitution changes, at its position.
    struct ChangedSide {
        std::size_t position;
        Expression lhs;
    };

    ConstraintCollection() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    const Entries& entries() const noexcept { return entries_; }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }
    // Makes room for `count` entries in all.
    void reserve(std::size_t count);

    // Adopts `constraint` under the chosen key (see above) and returns it.
    // A taken key fails with DuplicateConstraintName (before the name rules
    // are looked at), a key that breaks them with ConstraintNameInvalid; the
    // collection is then unchanged.
    std::string add_constraint(Constraint constraint, std::optional<std::string> name = std::nullopt);
    // Adds `items` in order. Stops at the first failure and throws it; the
    // items added before it stay. Returns the keys.
    std::vector<std::string> add_constraints(NamedConstraints items);
    // Adds the entries of `other` in its order under prefix + key. Stops at
    // the first failure and throws it; the entries added before it stay.
    std::vector<std::string> add_collection(ConstraintCollection other,
                                            const std::optional<std::string>& prefix = std::nullopt);
    // Replaces the constraint under `key` in place, renamed to the key (its
    // auto_name cleared). NoConstraintForKey when the key is absent.
    void set_constraint(std::string_view key, Constraint constraint);
    // Removes the entry of `key`; NoConstraintForKey when absent.
    void remove_constraint(std::string_view key);
    // Appends (key, constraint) as they are, or replaces the constraint of
    // a key already present at its place: the decoders' way in, with no
    // renaming and no name check.
    void put(std::string key, Constraint constraint);

    bool contains(std::string_view key) const { return entries_.find(key) != nullptr; }
    // The constraint under `key`, or null.
    const Constraint* find(std::string_view key) const noexcept;
    // The constraint under `key`; NoConstraintForKey when absent.
    const Constraint& get(std::string_view key) const;
    // The constraint under `key`, which the caller knows to be present
    // (internal fault otherwise).
    const Constraint& index(std::string_view key) const;

    // The distinct variables of the left sides (Expression::vars order,
    // constraints in order), each at its first occurrence.
    std::vector<VarRef> vars() const;
    // The distinct comparators in order of first occurrence.
    std::vector<Comparator> ctypes() const;
    // The distinct variable types of the left sides in order of first occurrence.
    std::vector<Vtype> vtypes() const;

    // Throws VariableNotExisting (the id in decimal) for the first id of a
    // left side, in the collection's order, that its environment no longer
    // holds (require_held_ids of expression_ids.hpp).
    void require_held_ids() const;
    // The same for a collection whose left sides are all of `env` (a
    // model's): nothing is walked while `env` has removed no variable.
    void require_held_ids(const ArcEnv& env) const;

    // Every constraint re-homed into `env` (Constraint::deep_clone).
    ConstraintCollection deep_clone(const ArcEnv& env) const;
    // Substitutes in every left side. All new left sides are computed before
    // any is stored, so a failure (that of `vexa::substitute`) changes nothing.
    void substitute(const VarRef& target, const Expression& replacement);
    // The left sides that substituting changes, in order, nothing changed
    // (the first step of `substitute`, for callers that commit more than one
    // object). A left side that substituting would give back as it is
    // (`substitute_keeps`) is left out, after the checks that substituting
    // makes: its cost is one read of its terms.
    std::vector<ChangedSide> substituted_sides(const VarRef& target, const Expression& replacement) const;
    // Every left side, for many variables at once (one walk per left side).
    std::vector<ChangedSide> substituted_sides(const Replacements& replacements) const;
    // Stores each of `sides` at its position (below size()).
    void set_left_sides(std::vector<ChangedSide> sides);
    // The left side of the entry at `position` (below size()), for changes in
    // place; the key and the constraint's name stay as they are.
    Expression& lhs_mut(std::size_t position);
    // Sets the right side and the comparator of the entry at `position`
    // (below size()) in place; the left side, key and name stay.
    void restate(std::size_t position, Comparator comparator, double rhs);

    // The same number of entries, and every entry of this found under the
    // same key in `other` with a constraint equal by Constraint::eq (resp.
    // Constraint::equal_contents). The order is not compared.
    bool eq(const ConstraintCollection& other) const;
    bool equal_contents(const ConstraintCollection& other) const;
    bool equal_contents(const ConstraintCollection& other, ContentComparison& compare) const;

    // "ConstraintCollection { data: {\"a\": Constraint { .. }, ..} }".
    std::string debug() const;

private:
    // The first free "c{n}" from n = size().
    std::string generated_key();
    // The same when "c{size}" is taken, from `numbered_`, which it makes or
    // remakes when its bound is not above twice the size; out of line, so
    // that the first try stays small.
    [[gnu::noinline]] std::string generated_key_after_removals();
    // Notes the number of an added key in `numbered_`, which is in use.
    void note_number(std::string_view key);

    Entries entries_;
    // The numbers n below its bound of the keys "c{n}", empty (bound 0) until
    // "c{size}" is first found taken. Its bound stays above twice the size
    // when it is asked: the first free number from the size is at most
    // that.
    NumberSet numbered_;
};

}  // namespace vexa
