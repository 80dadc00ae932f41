#pragma once
// KeyedSlots: entries under unique text keys, in insertion order, found by
// key in O(1) and by position in O(1), or O(log n) after removals.
//
// The entries sit in one array of slots in insertion order, a SegmentedArray
// of SEGMENT entries a segment (0: one vector). Removing one leaves its slot
// dead where it stands, its value moved out, and takes its key out of the
// key index (a PositionTable from key to slot) at once: a dead slot is a hole
// there, so no lookup visits it, and a key removed and added again many
// times costs what it costs once. The dead slots go all at once when they
// outnumber the live ones, so a removal costs O(log n) amortised wherever it
// stands, and a walk or a copy never visits more than twice the live entries
// plus one. Removing the last slot, or the first while none is dead, drops
// it at once.
//
// While some slot is dead, a Fenwick tree of live counts turns a position
// into its slot and a slot into its position in O(log n); with none dead a
// position is its slot, and neither the tree nor the dead flags are kept.
//
// `Key` and `Value` name the members of `Entry` that hold the key (a
// std::string) and the value that a removal gives back.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/position_table.hpp"
#include "engine/core/segmented_array.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {

template <class Entry, auto Key, auto Value, std::size_t SEGMENT>
class KeyedSlots {
    // Moves that cannot fail: compaction and growth move entries after every
    // allocation is done.
    static_assert(std::is_nothrow_move_constructible_v<Entry> && std::is_nothrow_move_assignable_v<Entry>);
    static_assert(std::is_same_v<std::remove_cvref_t<decltype(std::declval<Entry&>().*Key)>, std::string>);

    using ValueType = std::remove_cvref_t<decltype(std::declval<Entry&>().*Value)>;
    using Slots = SegmentedArray<Entry, SEGMENT>;
    static_assert(std::is_nothrow_move_constructible_v<ValueType>);

public:
    // The live entries in order: the slot, which compares, and the entry
    // with the end of its segment, so that a step within a segment is a
    // pointer increment.
    template <bool Const>
    class Iterator {
        using Owner = std::conditional_t<Const, const KeyedSlots, KeyedSlots>;

    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const Entry*, Entry*>;
        using reference = std::conditional_t<Const, const Entry&, Entry&>;

        Iterator() = default;
        Iterator(Owner* owner, std::size_t slot) : owner_(owner), slot_(slot) {
            if (slot_ < owner_->slots_.size()) enter_segment();
            skip_dead();
        }

        reference operator*() const { return *entry_; }
        pointer operator->() const { return entry_; }
        bool operator==(const Iterator& other) const { return slot_ == other.slot_; }
        Iterator& operator++() {
            step();
            skip_dead();
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++*this;
            return before;
        }

    private:
        void enter_segment() {
            const auto segment = owner_->slots_.segment_from(slot_);
            entry_ = segment.data();
            stop_ = entry_ + segment.size();
        }
        void step() {
            ++slot_;
            if (++entry_ == stop_ && slot_ < owner_->slots_.size()) enter_segment();
        }
        void skip_dead() {
            while (slot_ < owner_->slots_.size() && owner_->dead(slot_)) step();
        }

        Owner* owner_ = nullptr;
        std::size_t slot_ = 0;
        pointer entry_ = nullptr;
        pointer stop_ = nullptr;
    };

    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    KeyedSlots() = default;
    // A copy holds the live entries only.
    KeyedSlots(const KeyedSlots& other) : KeyedSlots(other.copied([](const Entry& entry) { return entry; })) {}
    KeyedSlots& operator=(const KeyedSlots& other) {
        if (this != &other) *this = KeyedSlots(other);
        return *this;
    }
    // A moved-from one is empty (a moved-from vector is).
    KeyedSlots(KeyedSlots&& other) noexcept
        : slots_(std::move(other.slots_)),
          dead_(std::move(other.dead_)),
          live_counts_(std::move(other.live_counts_)),
          dead_count_(std::exchange(other.dead_count_, 0)),
          index_(std::move(other.index_)) {}
    KeyedSlots& operator=(KeyedSlots&& other) noexcept {
        if (this != &other) {
            slots_ = std::move(other.slots_);
            dead_ = std::move(other.dead_);
            live_counts_ = std::move(other.live_counts_);
            dead_count_ = std::exchange(other.dead_count_, 0);
            index_ = std::move(other.index_);
        }
        return *this;
    }

    std::size_t size() const noexcept { return slots_.size() - dead_count_; }
    bool empty() const noexcept { return size() == 0; }

    const_iterator begin() const noexcept { return {this, 0}; }
    const_iterator end() const noexcept { return {this, slots_.size()}; }
    iterator begin() noexcept { return {this, 0}; }
    iterator end() noexcept { return {this, slots_.size()}; }

    // The entry at `position`, which must be below size() (fault).
    const Entry& operator[](std::size_t position) const { return slots_[slot_at(position)]; }
    Entry& operator[](std::size_t position) { return slots_[slot_at(position)]; }
    const Entry& front() const { return (*this)[0]; }

    // The position of `key`'s entry; none when absent.
    std::optional<std::size_t> position(std::string_view key) const {
        const std::optional<std::uint32_t> slot = slot_of(key);
        if (!slot) return std::nullopt;
        if (dead_count_ != 0) [[unlikely]]
            return live_before(*slot);
        return *slot;
    }
    const Entry* find(std::string_view key) const {
        const std::optional<std::uint32_t> slot = slot_of(key);
        return slot ? &slots_[*slot] : nullptr;
    }
    Entry* find(std::string_view key) {
        const std::optional<std::uint32_t> slot = slot_of(key);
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
        if (dead_count_ != 0) {
            grow(dead_, count);
            grow(live_counts_, count);
        }
        index_.push(hash, hash_at());
        Entry& pushed = slots_.push_back(std::move(entry));
        if (dead_count_ != 0) {
            dead_.push_back(0);
            append_live_count();
        }
        return pushed;
    }

    // Room for `count` entries in all; never grows by less than doubling, so
    // repeated calls stay linear overall.
    void reserve(std::size_t count) {
        const std::size_t slots = count + dead_count_;
        slots_.reserve(slots);
        if (dead_count_ != 0) {
            grow(dead_, slots);
            grow(live_counts_, slots);
        }
        index_.reserve(count, hash_at());
    }

    // Removes the entry of `key` and gives its value back; none when absent.
    // A failure leaves everything as it was.
    std::optional<ValueType> erase(std::string_view key) {
        const std::uint64_t hash = hash_of(key);
        const std::optional<std::uint32_t> found = slot_of(key, hash);
        if (!found) return std::nullopt;
        const std::uint32_t slot = *found;
        const bool last = slot + 1 == slots_.size();
        const std::size_t live_after = size() - 1;
        const bool first = slot == 0 && dead_count_ == 0;
        const bool compacting = dead_count_ + (last || first ? 0 : 1) > live_after;
        // Every allocation first, so that a failure changes nothing. An empty
        // table reserves without reading a hash.
        PositionTable index;
        if (compacting)
            index.reserve(live_after, [](std::uint32_t) { return std::uint64_t{0}; });
        else if (!last && !first && dead_count_ == 0)
            start_counting();
        std::optional<ValueType> value(std::move(slots_[slot].*Value));
        if (compacting)
            compact(slot, std::move(index));
        else if (last)
            drop_last(hash);
        else if (first)
            drop_first(hash);
        else
            mark_dead(slot, hash);
        return value;
    }

    // Keeps, in one pass and in order, the entries for which keep(entry) is
    // true; `keep` may move the value out of an entry it drops. Room is made
    // first, so nothing fails once entries start to move.
    template <class Keep>
    void retain(Keep&& keep) {
        Slots kept;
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
        Slots slots;
        slots.reserve(size());
        for (const Entry& entry : *this) slots.push_back(copy(entry));
        if (dead_count_ == 0) return KeyedSlots(std::move(slots), index_);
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

    KeyedSlots(Slots slots, PositionTable index) : slots_(std::move(slots)), index_(std::move(index)) {}

    // Geometric growth of a vector's room to `count`.
    template <class T>
    static void grow(std::vector<T>& v, std::size_t count) {
        if (count > v.capacity()) v.reserve(std::max(count, v.capacity() * 2));
    }

    auto hash_at() const noexcept {
        return [this](std::uint32_t slot) { return hash_of(slots_[slot].*Key); };
    }
    bool dead(std::size_t slot) const noexcept { return dead_count_ != 0 && dead_[slot] != 0; }

    std::optional<std::uint32_t> slot_of(std::string_view key) const { return slot_of(key, hash_of(key)); }
    std::optional<std::uint32_t> slot_of(std::string_view key, std::uint64_t hash) const {
        return index_.find(hash, [&](std::uint32_t slot) { return slots_[slot].*Key == key; });
    }

    // Fenwick tree over the slots: node i (1-based, stored at i - 1) counts
    // the live slots i - lowbit(i) .. i - 1.
    static std::size_t lowbit(std::size_t i) noexcept { return i & (~i + 1); }

    // The dead flags and the tree of a collection with no dead slot yet.
    void start_counting() {
        std::vector<std::uint8_t> dead(slots_.size(), 0);
        std::vector<std::uint32_t> counts(slots_.size(), 1);
        for (std::size_t i = 1; i <= counts.size(); ++i) {
            const std::size_t parent = i + lowbit(i);
            if (parent <= counts.size()) counts[parent - 1] += counts[i - 1];
        }
        dead_.swap(dead);
        live_counts_.swap(counts);
    }

    // Counts one more live slot at the end (room already made).
    void append_live_count() {
        const std::size_t i = live_counts_.size() + 1;
        std::uint32_t count = 1;
        for (std::size_t j = i - 1; j > i - lowbit(i); j -= lowbit(j)) count += live_counts_[j - 1];
        live_counts_.push_back(count);
    }

    // Marks `slot`, whose key has `hash`, dead and takes the key out of the
    // index; no allocation.
    void mark_dead(std::uint32_t slot, std::uint64_t hash) {
        index_.forget(hash, slot, hash_at());
        dead_[slot] = 1;
        ++dead_count_;
        for (std::size_t i = std::size_t{slot} + 1; i <= live_counts_.size(); i += lowbit(i)) --live_counts_[i - 1];
    }

    // The number of live slots before `slot`.
    [[gnu::noinline]] std::size_t live_before(std::uint32_t slot) const noexcept {
        std::size_t count = 0;
        for (std::size_t i = slot; i > 0; i -= lowbit(i)) count += live_counts_[i - 1];
        return count;
    }

    // With no dead slot a position is its slot. The rest is out of line, so
    // that a lookup by position stays small enough to inline.
    std::size_t slot_at(std::size_t position) const {
        if (dead_count_ == 0 && position < slots_.size()) [[likely]]
            return position;
        return slot_at_among_dead(position);
    }

    [[gnu::noinline]] std::size_t slot_at_among_dead(std::size_t position) const {
        if (position >= size()) raise_fault("position out of range of keyed slots");
        // Descend the tree: the largest prefix of slots holding at most
        // `position` live ones ends right before the wanted slot.
        std::size_t slot = 0;
        std::size_t left = position;
        for (std::size_t step = std::bit_floor(live_counts_.size()); step != 0; step >>= 1) {
            if (slot + step <= live_counts_.size() && live_counts_[slot + step - 1] <= left) {
                slot += step;
                left -= live_counts_[slot - 1];
            }
        }
        return slot;
    }

    // Drops the last slot, live, whose key has `hash`, and its key from the
    // index.
    void drop_last(std::uint64_t hash) {
        const auto slot = static_cast<std::uint32_t>(slots_.size() - 1);
        index_.remove(hash, slot, hash_at());
        slots_.pop_back();
        if (dead_count_ != 0) {
            dead_.pop_back();
            live_counts_.pop_back();
        }
    }

    // Drops the first slot, live while none is dead, whose key has `hash`,
    // and its key from the index, which renumbers the others at once.
    void drop_first(std::uint64_t hash) {
        index_.remove(hash, 0, hash_at());
        slots_.pop_front();
    }

    // Moves the live slots but `removed` down in order and drops the rest,
    // with the flags and the tree, then indexes the slots afresh in `index`,
    // which has room for them all, so that nothing allocates.
    void compact(std::size_t removed, PositionTable index) {
        std::size_t kept = 0;
        for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
            if (slot == removed || dead(slot)) continue;
            if (kept != slot) slots_[kept] = std::move(slots_[slot]);
            ++kept;
        }
        slots_.truncate(kept);
        dead_.clear();
        live_counts_.clear();
        dead_count_ = 0;
        for (std::size_t slot = 0; slot < kept; ++slot) index.push(hash_of(slots_[slot].*Key), hash_at());
        index_ = std::move(index);
    }

    Slots slots_;
    // Per slot, while some slot is dead: 1 for a dead one.
    std::vector<std::uint8_t> dead_;
    // The Fenwick tree, while some slot is dead.
    std::vector<std::uint32_t> live_counts_;
    std::size_t dead_count_ = 0;
    PositionTable index_;
};

}  // namespace vexa
