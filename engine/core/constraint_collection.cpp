#include "engine/core/constraint_collection.hpp"

#include <functional>
#include <utility>

#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

std::uint64_t key_hash(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

}  // namespace

auto ConstraintCollection::hash_at() const noexcept {
    return [this](std::uint32_t at) { return key_hash(entries_[at].key); };
}

void ConstraintCollection::reserve(std::size_t count) { index_.reserve(count, hash_at()); }

std::optional<std::uint32_t> ConstraintCollection::position(std::string_view key) const noexcept {
    return index_.find(key_hash(key), [&](std::uint32_t at) { return entries_[at].key == key; });
}

std::string ConstraintCollection::generated_key() const {
    for (std::size_t n = entries_.size();; ++n) {
        std::string key = "c";
        append_decimal(key, n);
        if (!contains(key)) return key;
    }
}

void ConstraintCollection::push(std::string key, Constraint constraint) {
    check(entries_.size() < UINT32_MAX, "constraint collection too large");
    const std::uint64_t hash = key_hash(key);
    // The index makes room first and the entry goes in next, so that a
    // failure of either leaves the collection as it was; indexing the new
    // position then cannot fail.
    index_.reserve(entries_.size() + 1, hash_at());
    constraint.adopt_name(key);
    entries_.push_back(Entry{std::move(key), std::move(constraint)});
    index_.push(hash, hash_at());
}

std::string ConstraintCollection::add_constraint(Constraint constraint, std::optional<std::string> name) {
    std::string key;
    if (name) {
        key = std::move(*name);
    } else if (constraint.auto_name()) {
        key = generated_key();
    } else {
        key = constraint.name();
    }
    if (contains(key)) throw VexaModelError(ErrorKind::DuplicateConstraintName, key);
    Constraint::check_name(key);
    push(key, std::move(constraint));
    return key;
}

std::vector<std::string> ConstraintCollection::add_constraints(NamedConstraints items) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    reserve(size() + items.size());
    for (auto& [constraint, name] : items) keys.push_back(add_constraint(std::move(constraint), std::move(name)));
    return keys;
}

std::vector<std::string> ConstraintCollection::add_collection(ConstraintCollection other,
                                                              const std::optional<std::string>& prefix) {
    std::vector<std::string> keys;
    keys.reserve(other.size());
    reserve(size() + other.size());
    for (Entry& entry : std::move(other).take_entries())
        keys.push_back(add_constraint(std::move(entry.constraint), prefix ? *prefix + entry.key : entry.key));
    return keys;
}

void ConstraintCollection::set_constraint(std::string_view key, Constraint constraint) {
    const std::optional<std::uint32_t> at = position(key);
    if (!at) throw VexaModelError(ErrorKind::NoConstraintForKey, std::string(key));
    Entry& entry = entries_[*at];
    constraint.adopt_name(entry.key);
    entry.constraint = std::move(constraint);
}

void ConstraintCollection::remove_constraint(std::string_view key) {
    const std::optional<std::uint32_t> at = position(key);
    if (!at) throw VexaModelError(ErrorKind::NoConstraintForKey, std::string(key));
    index_.remove(key_hash(key), *at, hash_at());
    entries_.erase(entries_.begin() + *at);
}

void ConstraintCollection::put(std::string key, Constraint constraint) {
    if (const std::optional<std::uint32_t> at = position(key)) {
        entries_[*at].constraint = std::move(constraint);
        return;
    }
    check(entries_.size() < UINT32_MAX, "constraint collection too large");
    const std::uint64_t hash = key_hash(key);
    index_.reserve(entries_.size() + 1, hash_at());
    entries_.push_back(Entry{std::move(key), std::move(constraint)});
    index_.push(hash, hash_at());
}

const Constraint* ConstraintCollection::find(std::string_view key) const noexcept {
    const std::optional<std::uint32_t> at = position(key);
    return at ? &entries_[*at].constraint : nullptr;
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

ConstraintCollection ConstraintCollection::deep_clone(const ArcEnv& env) const {
    ConstraintCollection copy;
    for (const Entry& entry : entries_) copy.entries_.push_back(Entry{entry.key, entry.constraint.deep_clone(env)});
    copy.index_ = index_;
    return copy;
}

std::vector<Expression> ConstraintCollection::substituted_sides(const VarRef& target,
                                                                const Expression& replacement) const {
    std::vector<Expression> sides;
    sides.reserve(entries_.size());
    for (const Entry& entry : entries_) sides.push_back(vexa::substitute(entry.constraint.lhs(), target, replacement));
    return sides;
}

std::vector<Expression> ConstraintCollection::substituted_sides(const Replacements& replacements) const {
    std::vector<Expression> sides;
    sides.reserve(entries_.size());
    for (const Entry& entry : entries_) sides.push_back(vexa::substitute(entry.constraint.lhs(), replacements));
    return sides;
}

void ConstraintCollection::restate(std::size_t position, Comparator comparator, double rhs) {
    check(position < entries_.size(), "constraint position out of range");
    entries_[position].constraint.restate(comparator, rhs);
}

void ConstraintCollection::set_left_sides(std::vector<Expression> sides) {
    check(sides.size() == entries_.size(), "one left side per constraint expected");
    for (std::size_t i = 0; i < sides.size(); ++i) entries_[i].constraint.lhs_mut() = std::move(sides[i]);
}

Expression& ConstraintCollection::lhs_mut(std::size_t position) {
    check(position < entries_.size(), "constraint position out of range");
    return entries_[position].constraint.lhs_mut();
}

void ConstraintCollection::substitute(const VarRef& target, const Expression& replacement) {
    set_left_sides(substituted_sides(target, replacement));
}

bool ConstraintCollection::eq(const ConstraintCollection& other) const {
    if (size() != other.size()) return false;
    for (const Entry& entry : entries_) {
        const Constraint* counterpart = other.find(entry.key);
        if (counterpart == nullptr || !entry.constraint.eq(*counterpart)) return false;
    }
    return true;
}

bool ConstraintCollection::equal_contents(const ConstraintCollection& other) const {
    ContentComparison compare;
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

ConstraintCollection::Entries ConstraintCollection::take_entries() && {
    index_ = PositionTable();
    return std::exchange(entries_, {});
}

std::string ConstraintCollection::debug() const {
    std::string out = "ConstraintCollection { data: {";
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i != 0) out += ", ";
        out += debug_text(entries_[i].key);
        out += ": ";
        out += entries_[i].constraint.debug();
    }
    out += "} }";
    return out;
}

}  // namespace vexa
