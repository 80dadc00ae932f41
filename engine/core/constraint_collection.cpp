/*
 * Keeps constraints under unique string keys in insertion order, in a KeyedSlots store that pairs
 * an entry vector with a key index. Keys for generated names are "c{n}" numbers. A NumberSet of
 * taken numbers is built only after "c{size}" is first found taken, and from then on additions and
 * removals keep it current. Substitution is split into computing changed left sides and storing
 * them, so a failure leaves the collection as it was. Equality walks this collection's keys and
 * looks each up in the other, so order is ignored.
 */
#include "engine/core/constraint_collection.hpp"

#include <limits>
#include <optional>
#include <utility>

#include "engine/core/env_check.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

void ConstraintCollection::reserve(std::size_t count) { entries_.reserve(count); }

namespace {

// n for a key "c{n}" as generated_key writes it, when n is below `bound`.
std::optional<std::size_t> key_number(std::string_view key, std::size_t bound) {
    // The length limit keeps n within digits10 digits, which always fit in size_t, so the loop
    // cannot overflow. A leading zero is refused so that each number has one spelling. For
    // example, "c012" and "c" give nothing, and "c7" with bound 5 gives nothing.
    if (bound == 0 || key.size() < 2 || key.size() > 1 + std::numeric_limits<std::size_t>::digits10 || key[0] != 'c' ||
        (key[1] == '0' && key.size() > 2))
        return std::nullopt;
    std::size_t n = 0;
    for (char digit : key.substr(1)) {
        if (digit < '0' || digit > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(digit - '0');
    }
    if (n >= bound) return std::nullopt;
    return n;
}

}  // namespace

// For example, with keys "c0", "c1" and "c2", removing "c0" leaves size 2, and "c2" is then taken,
// so the search moves on to the slower path.
std::string ConstraintCollection::generated_key() {
    // The size is free unless a removal came before.
    std::string key = "c";
    append_decimal(key, size());
    if (contains(key)) [[unlikely]]
        return generated_key_after_removals();
    return key;
}

std::string ConstraintCollection::generated_key_after_removals() {
    // Rebuilt as 4*size+64 whenever the bound is not above 2*size. At most size keys can hold
    // numbers from size upward, so one of size..2*size is free and lies below the bound. With size
    // 2, the bound becomes 72 and "c3" is found.
    if (numbered_.bound() <= 2 * size()) {
        NumberSet numbered(4 * size() + 64);
        for (const Entry& entry : entries_)
            if (const std::optional<std::size_t> n = key_number(entry.key, numbered.bound())) numbered.insert(*n);
        numbered_ = std::move(numbered);
    }
    std::string key = "c";
    append_decimal(key, numbered_.first_absent_from(size()));
    check(!contains(key), "a generated key found free is taken");
    return key;
}

// Numbers at or above the bound are not recorded. Lookups above 2*size never happen before a
// rebuild, so they are not needed.
void ConstraintCollection::note_number(std::string_view key) {
    if (const std::optional<std::size_t> n = key_number(key, numbered_.bound())) numbered_.insert(*n);
}

// The key is the explicit name, else a generated key when the name was generated, else the
// constraint's own name.
std::string ConstraintCollection::add_constraint(Constraint constraint, std::optional<std::string> name) {
    std::string key;
    if (name) {
        key = std::move(*name);
    } else if (constraint.auto_name()) {
        key = generated_key();
    } else {
        key = constraint.name();
    }
    // Both checks come before the push, so a throw leaves the entries and numbered_ unchanged.
    // numbered_ may still have been rebuilt by generated_key, which only refreshes it.
    if (contains(key)) throw VexaModelError(ErrorKind::DuplicateConstraintName, key);
    Constraint::check_name(key);
    // Makes the constraint's name equal its key, the invariant that set_constraint also keeps.
    constraint.adopt_name(key);
    const Entry& added = entries_.push(Entry{key, std::move(constraint)});
    // While numbered_ is in use, every added "c{n}" key must be recorded, or a later generated key
    // could collide.
    if (numbered_.bound() != 0) note_number(added.key);
    return key;
}

std::vector<std::string> ConstraintCollection::add_constraints(NamedConstraints items) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    reserve(size() + items.size());
    // Each item goes through add_constraint, so a throw leaves the earlier items added.
    for (auto& [constraint, name] : items) keys.push_back(add_constraint(std::move(constraint), std::move(name)));
    return keys;
}

std::vector<std::string> ConstraintCollection::add_collection(ConstraintCollection other,
                                                              const std::optional<std::string>& prefix) {
    std::vector<std::string> keys;
    keys.reserve(other.size());
    reserve(size() + other.size());
    for (Entry& entry : other.entries_)
        keys.push_back(add_constraint(std::move(entry.constraint), prefix ? *prefix + entry.key : entry.key));
    return keys;
}

void ConstraintCollection::set_constraint(std::string_view key, Constraint constraint) {
    Entry* entry = entries_.find(key);
    if (entry == nullptr) throw VexaModelError(ErrorKind::NoConstraintForKey, std::string(key));
    // The replacement takes the key as its name, whatever name it came with.
    constraint.adopt_name(entry->key);
    entry->constraint = std::move(constraint);
}

void ConstraintCollection::remove_constraint(std::string_view key) {
    // Read before the erasure, which may take `key` with its entry.
    const std::optional<std::size_t> number =
        numbered_.bound() == 0 ? std::nullopt : key_number(key, numbered_.bound());
    if (!entries_.erase(key)) throw VexaModelError(ErrorKind::NoConstraintForKey, std::string(key));
    // Frees the number so that a later generated key can reuse it.
    if (number) numbered_.erase(*number);
}

void ConstraintCollection::put(std::string key, Constraint constraint) {
    // An existing key keeps its position; only the constraint is swapped.
    if (Entry* entry = entries_.find(key)) {
        entry->constraint = std::move(constraint);
        return;
    }
    const Entry& added = entries_.push(Entry{std::move(key), std::move(constraint)});
    if (numbered_.bound() != 0) note_number(added.key);
}

const Constraint* ConstraintCollection::find(std::string_view key) const noexcept {
    const Entry* entry = entries_.find(key);
    return entry ? &entry->constraint : nullptr;
}

const Constraint& ConstraintCollection::get(std::string_view key) const {
    const Constraint* found = find(key);
    if (found == nullptr) throw VexaModelError(ErrorKind::NoConstraintForKey, std::string(key));
    return *found;
}

const Constraint& ConstraintCollection::index(std::string_view key) const {
    const Constraint* found = find(key);
    check(found != nullptr, "no constraint under a key that must be present");
    return *found;
}

std::vector<VarRef> ConstraintCollection::vars() const {
    std::vector<VarRef> out;
    std::vector<bool> seen;
    for (const Entry& entry : entries_) {
        const Expression& lhs = entry.constraint.lhs();
        // first_sight, using `seen`, decides whether an id is new. The VarRef carries the
        // environment of the left side where the id first appears.
        for (VarId id : lhs.var_ids())
            if (first_sight(seen, id)) out.emplace_back(lhs.env(), id);
    }
    return out;
}

std::vector<Comparator> ConstraintCollection::ctypes() const {
    std::vector<Comparator> out;
    for (const Entry& entry : entries_) {
        const Comparator c = entry.constraint.comparator();
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
        // The walk ends early once three distinct comparators have been collected.
        if (out.size() == 3) break;
    }
    return out;
}

std::vector<Vtype> ConstraintCollection::vtypes() const {
    std::vector<Vtype> out;
    for (const Entry& entry : entries_) {
        for (Vtype v : entry.constraint.lhs().vtypes())
            if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
    return out;
}

void ConstraintCollection::require_held_ids() const {
    // The left sides of one environment are checked under one read side.
    const ArcEnv* env = nullptr;
    std::optional<ReadGuard<Environment>> reading;
    for (const Entry& entry : entries_) {
        const Expression& lhs = entry.constraint.lhs();
        // Only a change of handle between consecutive entries takes a new read side, so runs of
        // one environment share one guard.
        if (env == nullptr || !env->same_handle(lhs.env())) {
            // The old guard is released before the next is taken, so no two read sides are held at
            // once.
            reading.reset();
            reading.emplace(lhs.env().read());
            env = &lhs.env();
        }
        vexa::require_held_ids(lhs, **reading);
    }
}

void ConstraintCollection::require_held_ids(const ArcEnv& env) const {
    // Skips the whole walk when `env` reports no removed variable.
    if (env.none_removed()) return;
    const auto reading = env.read();
    for (const Entry& entry : entries_) vexa::require_held_ids(entry.constraint.lhs(), *reading);
}

ConstraintCollection ConstraintCollection::deep_clone(const ArcEnv& env) const {
    ConstraintCollection copy;
    // Keys and order are kept. numbered_ stays empty in the copy and is rebuilt on first need.
    copy.entries_ =
        entries_.copied([&env](const Entry& entry) { return Entry{entry.key, entry.constraint.deep_clone(env)}; });
    return copy;
}

std::vector<ConstraintCollection::ChangedSide> ConstraintCollection::substituted_sides(
    const VarRef& target, const Expression& replacement) const {
    std::vector<ChangedSide> sides;
    std::size_t position = 0;
    for (const Entry& entry : entries_) {
        const Expression& lhs = entry.constraint.lhs();
        // A kept side is left out of the result, but the environment checks still run so that
        // errors match those of substituting.
        if (substitute_keeps(lhs, target.id())) {
            // The checks of substituting, in its order; the target's own
            // check is the same for every left side.
            require_same_env(lhs.env(), target.env());
            require_same_env(lhs.env(), replacement.env());
            // Only the first entry needs this explicit check. At any later entry, the target was
            // already checked, either here or by vexa::substitute at position 0.
            if (position == 0) target.check_living();
        } else {
            sides.push_back({position, vexa::substitute(lhs, target, replacement)});
        }
        // The position counts kept entries too, so it indexes entries_ directly.
        ++position;
    }
    return sides;
}

std::vector<ConstraintCollection::ChangedSide> ConstraintCollection::substituted_sides(
    const Replacements& replacements) const {
    std::vector<ChangedSide> sides;
    sides.reserve(entries_.size());
    std::size_t position = 0;
    for (const Entry& entry : entries_)
        sides.push_back({position++, vexa::substitute(entry.constraint.lhs(), replacements)});
    return sides;
}

void ConstraintCollection::restate(std::size_t position, Comparator comparator, double rhs) {
    entries_[position].constraint.restate(comparator, rhs);
}

void ConstraintCollection::set_left_sides(std::vector<ChangedSide> sides) {
    for (ChangedSide& side : sides) entries_[side.position].constraint.lhs_mut() = std::move(side.lhs);
}

Expression& ConstraintCollection::lhs_mut(std::size_t position) { return entries_[position].constraint.lhs_mut(); }

void ConstraintCollection::substitute(const VarRef& target, const Expression& replacement) {
    // Every side is computed before any is stored, so a throw from substitute stores nothing.
    set_left_sides(substituted_sides(target, replacement));
}

bool ConstraintCollection::eq(const ConstraintCollection& other) const {
    // Keys are unique, so equal sizes plus a found key for each entry give a one-to-one match.
    if (size() != other.size()) return false;
    for (const Entry& entry : entries_) {
        const Constraint* counterpart = other.find(entry.key);
        if (counterpart == nullptr || !entry.constraint.eq(*counterpart)) return false;
    }
    return true;
}

bool ConstraintCollection::equal_contents(const ConstraintCollection& other) const {
    ContentComparison compare;
    // A single ContentComparison is shared across all entries, so each environment pair is
    // compared once.
    return equal_contents(other, compare);
}

bool ConstraintCollection::equal_contents(const ConstraintCollection& other, ContentComparison& compare) const {
    if (size() != other.size()) return false;
    for (const Entry& entry : entries_) {
        const Constraint* counterpart = other.find(entry.key);
        if (counterpart == nullptr || !entry.constraint.equal_contents(*counterpart, compare)) return false;
    }
    return true;
}

std::string ConstraintCollection::debug() const {
    std::string out = "ConstraintCollection { data: {";
    bool first = true;
    for (const Entry& entry : entries_) {
        if (!first) out += ", ";
        first = false;
        // The key is written through debug_text, as in the form shown in the header.
        out += debug_text(entry.key);
        out += ": ";
        out += entry.constraint.debug();
    }
    out += "} }";
    return out;
}

}  // namespace vexa
