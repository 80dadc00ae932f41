#pragma once
// KeyedSlots: entries under unique text keys, in insertion order, found by
// key in O(1) and by position in O(1), or O(log n) after removals.
//
// The entries sit in `Storage`, a SegmentedArray or a FlatArray of entries,
// one slot each, in insertion order. Removing one leaves its slot dead where
// it stands, its value moved out, and takes its key out of the key index (a
// PositionTable from key to slot) at once: a dead slot is a hole there, so
// no lookup visits it, and a key removed and added again many times costs
// what it costs once. The dead slots go all at once when they outnumber the
// live ones (compaction), so a removal costs O(log n) amortised wherever it
// stands, and a walk or a copy never visits more than twice the live
// entries plus one. Removing the last slot, or the first while none is
// dead, drops it at once.
//
// The dead slots are marked in RemovedSlots, which while some slot is dead
// turns a position into its slot and a slot into its position in O(log n);
// with none dead a position is its slot. This class keeps the slots, the
// index and the marks in step.
//
// `Key` and `Value` name the members of `Entry` that hold the key (a
// std::string) and the value that a removal gives back.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/containers/position_table.hpp"
#include "engine/containers/removed_slots.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

// The live entries of keyed slots in order: the slot, which compares, and
// the entry with the end of the storage's run that holds it, so that a step
// within a run is a pointer increment.
template <class Entry, class Storage, bool Const>
class LiveEntryIterator {
    using Slots = std::conditional_t<Const, const Storage, Storage>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const Entry*, Entry*>;
    using reference = std::conditional_t<Const, const Entry&, Entry&>;

    LiveEntryIterator() = default;
    LiveEntryIterator(Slots* slots, const RemovedSlots* removed, std::size_t slot)
        : slots_(slots), removed_(removed), slot_(slot) {
        if (slot_ < slots_->size()) enter_run();
        skip_removed();
    }

    reference operator*() const { return *entry_; }
    pointer operator->() const { return entry_; }
    bool operator==(const LiveEntryIterator& other) const { return slot_ == other.slot_; }
    LiveEntryIterator& operator++() {
        step();
        skip_removed();
        return *this;
    }
    LiveEntryIterator operator++(int) {
        LiveEntryIterator before = *this;
        ++*this;
        return before;
    }

private:
    void enter_run() {
        const auto run = slots_->segment_from(slot_);
        entry_ = run.data();
        stop_ = entry_ + run.size();
    }
    void step() {
        ++slot_;
        if (++entry_ == stop_ && slot_ < slots_->size()) enter_run();
    }
    void skip_removed() {
        while (slot_ < slots_->size() && removed_->removed(slot_)) step();
    }

    Slots* slots_ = nullptr;
    const RemovedSlots* removed_ = nullptr;
    std::size_t slot_ = 0;
    pointer entry_ = nullptr;
    pointer stop_ = nullptr;
};

template <class Entry, auto Key, auto Value, class Storage>
class KeyedSlots {
    // Moves that cannot fail: compaction and growth move entries after every
    // allocation is done.
    static_assert(std::is_nothrow_move_constructible_v<Entry> && std::is_nothrow_move_assignable_v<Entry>);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<Entry&>().*Key)>, std::string>);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<Storage&>()[0])>, Entry>);

    using ValueType = std::remove_cvref_t<decltype(std::declval<Entry&>().*Value)>;
    static_assert(std::is_nothrow_move_constructible_v<ValueType>);

public:
    using iterator = LiveEntryIterator<Entry, Storage, false>;
    using const_iterator = LiveEntryIterator<Entry, Storage, true>;

    KeyedSlots() = default;
    // A copy holds the live entries only.
    KeyedSlots(const KeyedSlots& other) : KeyedSlots(other.copied([](const Entry& entry) { return entry; })) {}
    KeyedSlots& operator=(const KeyedSlots& other) {
        if (this != &other) *this = KeyedSlots(other);
        return *this;
    }
    // A moved-from one is empty, as each of its parts is.
    KeyedSlots(KeyedSlots&&) noexcept = default;
    KeyedSlots& operator=(KeyedSlots&&) noexcept = default;

    std::size_t size() const noexcept { return slots_.size() - removed_.count(); }
    bool empty() const noexcept { return size() == 0; }

    const_iterator begin() const noexcept { return {&slots_, &removed_, 0}; }
    const_iterator end() const noexcept { return {&slots_, &removed_, slots_.size()}; }
    iterator begin() noexcept { return {&slots_, &removed_, 0}; }
    iterator end() noexcept { return {&slots_, &removed_, slots_.size()}; }

    // The entry at `position`, which must be below size() (fault).
    const Entry& operator[](std::size_t position) const { return slots_[slot_at(position)]; }
    Entry& operator[](std::size_t position) { return slots_[slot_at(position)]; }
    const Entry& front() const { return (*this)[0]; }

    // The position of `key`'s entry; none when absent.
    std::optional<std::size_t> position(std::string_view key) const {
        const std::optional<std::uint32_t> slot = slot_of(key, hash_of(key));
        if (!slot) return std::nullopt;
        if (removed_.any()) [[unlikely]]
            return position_among_removed(*slot);
        return *slot;
    }
    const Entry* find(std::string_view key) const {
        const std::optional<std::uint32_t> slot = slot_of(key, hash_of(key));
        return slot ? &slots_[*slot] : nullptr;
    }
    Entry* find(std::string_view key) {
        const std::optional<std::uint32_t> slot = slot_of(key, hash_of(key));
        return slot ? &slots_[*slot] : nullptr;
    }

    // Appends `entry`, whose key the caller knows to be absent, and returns
    // it. A failure leaves everything as it was.
    Entry& push(Entry&& entry) {
        check(slots_.size() < UINT32_MAX, "keyed slots too large");
        const std::uint64_t hash = hash_of(entry.*Key);
        // Room first (geometric growth); once the index holds the new slot,
        // nothing below can fail. Growing the index reads the slots before it.
        const std::size_t count = slots_.size() + 1;
        slots_.reserve(count);
        removed_.reserve(count);
        index_.push(hash, hash_at());
        Entry& pushed = slots_.push_back(std::move(entry));
        removed_.push_back();
        return pushed;
    }

    // Room for `count` entries in all; never grows by less than doubling, so
    // repeated calls stay linear overall.
    void reserve(std::size_t count) {
        const std::size_t slots = count + removed_.count();
        slots_.reserve(slots);
        removed_.reserve(slots);
        index_.reserve(slots, hash_at());
    }

    // Removes the entry of `key` and gives its value back; none when absent.
    // A failure leaves everything as it was.
    std::optional<ValueType> erase(std::string_view key) {
        const std::uint64_t hash = hash_of(key);
        const std::optional<std::uint32_t> found = slot_of(key, hash);
        if (!found) return std::nullopt;
        const std::uint32_t slot = *found;
        const bool last = slot + 1 == slots_.size();
        const bool first = slot == 0 && !removed_.any();
        if (removed_.count() + (last || first ? 0 : 1) > size() - 1) return erase_compacting(slot);
        if (!last && !first) return erase_among_others(slot, hash);
        std::optional<ValueType> value(std::move(slots_[slot].*Value));
        if (last) {
            index_.remove(hash, slot, hash_at());
            slots_.pop_back();
            removed_.pop_back();
        } else {
            // The index renumbers the others at once.
            index_.remove(hash, 0, hash_at());
            slots_.pop_front();
        }
        return value;
    }

    // Keeps, in one pass and in order, the entries for which keep(entry) is
    // true; `keep` may move the value out of an entry it drops. Room is made
    // first, and `keep` cannot throw, so nothing fails once entries start to
    // move.
    template <class Keep>
    void retain(Keep&& keep) {
        static_assert(std::is_nothrow_invocable_r_v<bool, Keep&, Entry&>, "a failing keep would lose moved entries");
        Storage kept;
        kept.reserve(size());
        auto kept_hash_at = [&kept](std::uint32_t p) { return hash_of(kept[p].*Key); };
        PositionTable index;
        index.reserve(size(), kept_hash_at);
        for (Entry& entry : *this) {
            if (!keep(entry)) continue;
            const std::uint64_t hash = hash_of(entry.*Key);
            kept.push_back(std::move(entry));
            index.push(hash, kept_hash_at);
        }
        *this = KeyedSlots(std::move(kept), std::move(index));
    }

    // A new one holding copy(entry) for every live entry, in order; each copy
    // keeps its entry's key.
    template <class Copy>
    KeyedSlots copied(Copy&& copy) const {
        Storage slots;
        slots.reserve(size());
        for (const Entry& entry : *this) slots.push_back(copy(entry));
        if (!removed_.any()) return KeyedSlots(std::move(slots), index_);
        PositionTable index;
        auto hash_at = [&slots](std::uint32_t p) { return hash_of(slots[p].*Key); };
        index.reserve(slots.size(), hash_at);
        for (std::size_t p = 0; p < slots.size(); ++p) index.push(hash_of(slots[p].*Key), hash_at);
        return KeyedSlots(std::move(slots), std::move(index));
    }

    // The same keys in the same order with equal entries.
    bool operator==(const KeyedSlots& other) const {
        return size() == other.size() && std::equal(begin(), end(), other.begin());
    }

private:
    static std::uint64_t hash_of(std::string_view key) noexcept { return std::hash<std::string_view>{}(key); }

    KeyedSlots(Storage slots, PositionTable index) : slots_(std::move(slots)), index_(std::move(index)) {}

    auto hash_at() const noexcept {
        return [this](std::uint32_t slot) { return hash_of(slots_[slot].*Key); };
    }

    std::optional<std::uint32_t> slot_of(std::string_view key, std::uint64_t hash) const {
        return index_.find(hash, [&](std::uint32_t slot) { return slots_[slot].*Key == key; });
    }

    // With no dead slot a position is its slot. The rest is out of line, so
    // that a lookup by position stays small enough to inline.
    std::size_t slot_at(std::size_t position) const {
        if (!removed_.any() && position < slots_.size()) [[likely]]
            return position;
        return slot_at_among_removed(position);
    }
    [[gnu::noinline]] std::size_t slot_at_among_removed(std::size_t position) const {
        if (position >= size()) raise_fault("position out of range of keyed slots");
        return removed_.slot_at(position);
    }
    [[gnu::noinline]] std::size_t position_among_removed(std::uint32_t slot) const noexcept {
        return removed_.position_of(slot);
    }

    // The removals that leave a dead slot, and those that compact, out of
    // line: removing at either end stays small. Every allocation comes
    // first, so that a failure changes nothing.
    [[gnu::noinline]] std::optional<ValueType> erase_among_others(std::uint32_t slot, std::uint64_t hash) {
        if (!removed_.any()) removed_.start(slots_.size());
        std::optional<ValueType> value(std::move(slots_[slot].*Value));
        index_.forget(hash, slot);
        removed_.remove(slot);
        return value;
    }
    [[gnu::noinline]] std::optional<ValueType> erase_compacting(std::uint32_t slot) {
        // An empty table reserves without reading a hash.
        PositionTable index;
        index.reserve(size() - 1, [](std::uint32_t) { return std::uint64_t{0}; });
        std::optional<ValueType> value(std::move(slots_[slot].*Value));
        compact(slot, std::move(index));
        return value;
    }

    // Moves the live slots but `removed` down in order and drops the rest,
    // with their marks, then indexes the slots afresh in `index`, which has
    // room for them all, so that nothing allocates.
    void compact(std::size_t removed, PositionTable index) {
        std::size_t kept = 0;
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slot == removed || removed_.removed(slot)) continue;
            if (kept != slot) slots_[kept] = std::move(slots_[slot]);
            ++kept;
        }
        slots_.truncate(kept);
        removed_.clear();
        for (std::size_t slot = 0; slot < kept; ++slot) index.push(hash_of(slots_[slot].*Key), hash_at());
        index_ = std::move(index);
    }

    Storage slots_;
    RemovedSlots removed_;
    PositionTable index_;
};

}  // namespace vexa
