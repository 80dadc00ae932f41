#pragma once
// NamedMap<T>: values under text names, in insertion order, found by name in
// O(1).
//
// Inserting under a name that is present replaces the value in place (its
// position is kept); removing keeps the order of the others and costs the
// entry, not the entries after it (KeyedSlots). The solution keeps its
// columns and its per-constraint and per-variable flags in these, so every
// walk over them is deterministic.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/containers/flat_array.hpp"
#include "engine/containers/keyed_slots.hpp"

namespace vexa {

template <class T>
class NamedMap {
public:
    struct Entry {
        std::string name;
        T value;

        bool operator==(const Entry&) const = default;
    };
    // One vector: entries are small, and moving them as it grows costs little.
    using Entries = KeyedSlots<Entry, &Entry::name, &Entry::value, FlatArray<Entry>>;

    NamedMap() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const Entries& entries() const noexcept { return entries_; }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }
    auto begin() noexcept { return entries_.begin(); }
    auto end() noexcept { return entries_.end(); }

    // The entry at a position, which must be below size() (fault).
    const Entry& at(std::size_t position) const { return entries_[position]; }
    Entry& at(std::size_t position) { return entries_[position]; }

    std::optional<std::size_t> position(std::string_view name) const { return entries_.position(name); }
    bool contains(std::string_view name) const { return entries_.find(name) != nullptr; }
    const T* find(std::string_view name) const {
        const Entry* entry = entries_.find(name);
        return entry ? &entry->value : nullptr;
    }
    T* find(std::string_view name) {
        Entry* entry = entries_.find(name);
        return entry ? &entry->value : nullptr;
    }

    // Appends under a new name, or replaces the value of a present one in
    // place. Returns the stored value.
    T& insert(std::string name, T value) {
        if (T* found = find(name)) {
            *found = std::move(value);
            return *found;
        }
        return entries_.push(Entry{std::move(name), std::move(value)}).value;
    }

    // The value of `name`, appended as T{} when absent.
    T& get_or_insert(std::string_view name) {
        if (T* found = find(name)) return *found;
        return entries_.push(Entry{std::string(name), T{}}).value;
    }

    // Removes `name`'s entry and gives its value back; none when absent.
    std::optional<T> remove(std::string_view name) { return entries_.erase(name); }

    // Keeps, in one pass and in order, the entries for which keep(entry) is
    // true; `keep` may move the value out of an entry it drops, and cannot
    // throw.
    template <class Keep>
    void retain(Keep&& keep) {
        entries_.retain(std::forward<Keep>(keep));
    }

    // Room for `n` entries in all.
    void reserve(std::size_t n) { entries_.reserve(n); }

    // Same names in the same order with equal values.
    bool operator==(const NamedMap& other) const { return entries_ == other.entries_; }

private:
    Entries entries_;
};

}  // namespace vexa
