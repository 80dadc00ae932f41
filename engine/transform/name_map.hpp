#pragma once
// NameMap<V>: a map from names to values that iterates in first-insertion
// order, with O(1) lookup by name. Replacing a value keeps its position;
// erasing keeps the order of the others (O(n), which the few results of a
// pass run and the records of the built-in passes can afford).
//
// NameSet: the same over names alone.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vexa {

template <class V>
class NameMap {
public:
    using Entry = std::pair<std::string, V>;

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    auto begin() const noexcept { return entries_.cbegin(); }
    auto end() const noexcept { return entries_.cend(); }
    auto begin() noexcept { return entries_.begin(); }
    auto end() noexcept { return entries_.end(); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }

    // Room for `count` entries in all, for a caller that knows how many come.
    void reserve(std::size_t count) {
        entries_.reserve(count);
        index_.reserve(count);
    }

    bool contains(std::string_view name) const { return index_.find(name) != index_.end(); }

    const V* find(std::string_view name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    V* find(std::string_view name) {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }

    // Stores `value` under `name`: appended when new, else replaced in place,
    // in which case the value it replaced is returned.
    std::optional<V> insert_or_assign(std::string name, V value) {
        auto it = index_.find(name);
        if (it != index_.end()) return std::exchange(entries_[it->second].second, std::move(value));
        index_.emplace(name, entries_.size());
        entries_.emplace_back(std::move(name), std::move(value));
        return std::nullopt;
    }

    // Removes the entry under `name` and returns its value.
    std::optional<V> erase(std::string_view name) {
        auto it = index_.find(name);
        if (it == index_.end()) return std::nullopt;
        const std::size_t position = it->second;
        index_.erase(it);
        V value = std::move(entries_[position].second);
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
        for (std::size_t i = position; i < entries_.size(); ++i) index_[entries_[i].first] = i;
        return value;
    }

    void clear() noexcept {
        entries_.clear();
        index_.clear();
    }

    // Hands the entries over in order.
    std::vector<Entry> into_entries() && {
        index_.clear();
        return std::move(entries_);
    }

    bool operator==(const NameMap& other) const { return entries_ == other.entries_; }

private:
    // Transparent, so lookups by string_view make no temporary string.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

class NameSet {
public:
    std::size_t size() const noexcept { return names_.size(); }
    bool empty() const noexcept { return names_.empty(); }
    bool contains(std::string_view name) const { return names_.contains(name); }
    // Returns whether the name was new.
    bool insert(std::string name) {
        if (names_.contains(name)) return false;
        names_.insert_or_assign(std::move(name), Unit{});
        return true;
    }
    bool erase(std::string_view name) { return names_.erase(name).has_value(); }
    void clear() noexcept { names_.clear(); }

    // The names in insertion order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        out.reserve(names_.size());
        for (const auto& entry : names_) out.push_back(entry.first);
        return out;
    }
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const auto& entry : names_) fn(entry.first);
    }

private:
    struct Unit {
        bool operator==(const Unit&) const = default;
    };
    NameMap<Unit> names_;
};

}  // namespace vexa
