#pragma once
// NamedMap<T>: values under text names, in insertion order, found by name in
// O(1).
//
// Inserting under a name that is present replaces the value in place (its
// position is kept); removing keeps the order of the others. The solution
// keeps its columns and its per-constraint and per-variable flags in these,
// so every walk over them is deterministic.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/position_table.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

template <class T>
class NamedMap {
public:
    struct Entry {
        std::string name;
        T value;

        bool operator==(const Entry&) const = default;
    };

    NamedMap() = default;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

    const std::vector<Entry>& entries() const noexcept { return entries_; }
    auto begin() const noexcept { return entries_.begin(); }
    auto end() const noexcept { return entries_.end(); }
    auto begin() noexcept { return entries_.begin(); }
    auto end() noexcept { return entries_.end(); }

    // The entry at a position, which must be below size() (fault).
    const Entry& at(std::size_t position) const {
        check(position < entries_.size(), "position out of range of a named map");
        return entries_[position];
    }
    Entry& at(std::size_t position) {
        check(position < entries_.size(), "position out of range of a named map");
        return entries_[position];
    }

    std::optional<std::size_t> position(std::string_view name) const {
        return index_.find(hash(name), [&](std::uint32_t p) { return entries_[p].name == name; });
    }
    bool contains(std::string_view name) const { return position(name).has_value(); }
    const T* find(std::string_view name) const {
        auto p = position(name);
        return p ? &entries_[*p].value : nullptr;
    }
    T* find(std::string_view name) {
        auto p = position(name);
        return p ? &entries_[*p].value : nullptr;
    }

    // Appends under a new name, or replaces the value of a present one in
    // place. Returns the stored value.
    T& insert(std::string name, T value) {
        if (auto p = position(name)) {
            entries_[*p].value = std::move(value);
            return entries_[*p].value;
        }
        check(entries_.size() < UINT32_MAX, "named map too large");
        const std::uint64_t h = hash(name);
        // Geometric growth, done first, so that a failure below changes nothing.
        if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<std::size_t>(8, entries_.size() * 2));
        index_.push(h, hash_at());
        entries_.push_back(Entry{std::move(name), std::move(value)});
        return entries_.back().value;
    }

    // The value of `name`, appended as T{} when absent.
    T& get_or_insert(std::string_view name) {
        if (T* found = find(name)) return *found;
        return insert(std::string(name), T{});
    }

    // Removes `name`'s entry and gives its value back; none when absent.
    std::optional<T> remove(std::string_view name) {
        auto p = position(name);
        if (!p) return std::nullopt;
        T value = std::move(entries_[*p].value);
        index_.remove(hash(name), static_cast<std::uint32_t>(*p), hash_at());
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*p));
        return value;
    }

    // Keeps, in one pass and in order, the entries for which keep(entry) is
    // true; `keep` may move the value out of an entry it drops. Room is made
    // first, so nothing fails once entries start to move.
    template <class Keep>
    void retain(Keep&& keep) {
        std::vector<Entry> kept;
        kept.reserve(entries_.size());
        auto kept_hash_at = [&kept](std::uint32_t p) { return hash(kept[p].name); };
        PositionTable index;
        index.reserve(entries_.size(), kept_hash_at);
        for (Entry& entry : entries_) {
            if (!keep(entry)) continue;
            const std::uint64_t h = hash(entry.name);
            kept.push_back(std::move(entry));
            index.push(h, kept_hash_at);
        }
        entries_.swap(kept);
        index_ = std::move(index);
    }

    // Never grows by less than doubling, so repeated calls stay linear overall.
    void reserve(std::size_t n) {
        if (n > entries_.capacity()) entries_.reserve(std::max(n, entries_.capacity() * 2));
        index_.reserve(n, hash_at());
    }

    // Same names in the same order with equal values.
    bool operator==(const NamedMap& other) const { return entries_ == other.entries_; }

private:
    static std::uint64_t hash(std::string_view name) noexcept { return std::hash<std::string_view>{}(name); }
    auto hash_at() const noexcept {
        return [this](std::uint32_t p) { return hash(entries_[p].name); };
    }

    std::vector<Entry> entries_;
    PositionTable index_;
};

}  // namespace vexa
