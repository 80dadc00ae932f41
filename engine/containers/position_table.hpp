#pragma once
// PositionTable: an open-addressing hash index over an array that the caller
// owns (an environment's entries), mapping each entry's key to its position.
//
// The table indexes the positions 0 .. end()-1 of the caller's array, all
// of them unless some were forgotten (below). It keeps no keys: a probe compares a one-byte tag of the hash and
// asks the caller whether the entry at a position `matches`; growing and
// deleting ask for the hash of the entry at a position (`hash_at`). One tag
// byte per slot keeps the probed memory small, so probes mostly hit cache
// even for millions of entries. Linear probing, load at most one half,
// backward-shift deletion.
//
// A slot stores its position plus `base_` (modulo 2^32). Removing an entry
// moves every later position down by one; the table renumbers whichever side
// of the removed entry is shorter, and for the earlier side raises their
// stored numbers and `base_` by one instead. Removing at either end is then
// O(1), anywhere else O(the shorter side), never O(the table).
//
// A position can also leave the index and keep its number (`forget`): a hole
// that later positions do not move for. Its table slot becomes a tombstone,
// which no lookup takes for a key and which touches no other entry (a
// backward shift would read the key of every entry it moves); a push reuses
// it, and growth drops the rest. The load counts every position, holes
// included, so tombstones never fill the table. While there are holes, only
// the last position is removed: renumbering would have to find every
// position of a side, holes included.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/unwind/fault.hpp"

namespace vexa {

class PositionTable {
public:
    PositionTable() = default;
    PositionTable(const PositionTable&) = default;
    PositionTable& operator=(const PositionTable&) = default;
    // A moved-from table is empty, like the moved-from array it indexed.
    PositionTable(PositionTable&& other) noexcept
        : tags_(std::move(other.tags_)),
          positions_(std::move(other.positions_)),
          mask_(std::exchange(other.mask_, 0)),
          count_(std::exchange(other.count_, 0)),
          holes_(std::exchange(other.holes_, 0)),
          base_(std::exchange(other.base_, 0)) {
        other.tags_.clear();
        other.positions_.clear();
    }
    PositionTable& operator=(PositionTable&& other) noexcept {
        if (this != &other) {
            tags_ = std::move(other.tags_);
            positions_ = std::move(other.positions_);
            mask_ = std::exchange(other.mask_, 0);
            count_ = std::exchange(other.count_, 0);
            holes_ = std::exchange(other.holes_, 0);
            base_ = std::exchange(other.base_, 0);
            other.tags_.clear();
            other.positions_.clear();
        }
        return *this;
    }

    // The positions indexed: those below end() but the holes.
    std::size_t size() const noexcept { return count_ - holes_; }
    // The next position to push.
    std::size_t end() const noexcept { return count_; }

    // The position whose entry has hash `hash` and satisfies `matches`.
    template <class Matches>
    std::optional<std::uint32_t> find(std::uint64_t hash, Matches&& matches) const {
        if (tags_.empty()) return std::nullopt;
        const std::uint8_t tag = tag_of(hash);
        for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
            if (tags_[i] == EMPTY) return std::nullopt;
            if (tags_[i] == tag) {
                const std::uint32_t position = position_in(i);
                if (matches(position)) return position;
            }
        }
    }

    // Indexes position end(), whose key the caller knows to be absent.
    template <class HashAt>
    void push(std::uint64_t hash, HashAt&& hash_at) {
        if ((count_ + 1) * 2 > tags_.size()) rebuild(tags_.empty() ? 16 : tags_.size() * 2, hash_at);
        place(hash, stored(static_cast<std::uint32_t>(count_)));
        ++count_;
    }

    // Makes room for `count` positions in all; the positions stay.
    template <class HashAt>
    void reserve(std::size_t count, HashAt&& hash_at) {
        std::size_t capacity = tags_.empty() ? 16 : tags_.size();
        while (count * 2 > capacity) capacity *= 2;
        if (capacity != tags_.size()) rebuild(capacity, hash_at);
    }

    // Drops position `removed` (whose entry has hash `hash`); the caller then
    // removes it from its array, and every later position moves down by one.
    // `hash_at` still answers for the array before that removal. While there
    // are holes, `removed` must be the last position.
    template <class HashAt>
    void remove(std::uint64_t hash, std::uint32_t removed, HashAt&& hash_at) {
        check(!tags_.empty() && removed < count_ && (holes_ == 0 || removed + 1 == count_),
              "position table has no such position");
        empty_slot(slot_of(hash, removed), hash_at);
        const std::size_t after = count_ - removed - 1;
        --count_;
        renumber(removed, after, hash_at);
    }

    // Drops position `forgotten` (whose entry has hash `hash`) from the index
    // and leaves a hole: every other position keeps its number.
    void forget(std::uint64_t hash, std::uint32_t forgotten) {
        check(!tags_.empty() && forgotten < count_, "position table has no such position");
        const std::size_t slot = slot_of(hash, forgotten);
        if (tags_[(slot + 1) & mask_] == EMPTY)
            clear(slot);
        else
            tags_[slot] = TOMBSTONE;
        ++holes_;
    }

private:
    static constexpr std::uint8_t EMPTY = 0;
    // A forgotten position's slot; a key's tag has its top bit set.
    static constexpr std::uint8_t TOMBSTONE = 1;
    // A probe for one position costs about as much as walking this many
    // slots; past that, walking every slot is the cheaper renumbering.
    static constexpr std::size_t PROBE_COST_IN_SLOTS = 8;

    // The top bits of the hash, never EMPTY or TOMBSTONE; the low bits choose
    // the slot.
    static std::uint8_t tag_of(std::uint64_t hash) noexcept { return static_cast<std::uint8_t>(hash >> 57) | 0x80; }
    static bool holds_key(std::uint8_t tag) noexcept { return tag >= 0x80; }

    // Unsigned arithmetic: `base_` may wrap, positions stay exact modulo 2^32.
    std::uint32_t stored(std::uint32_t position) const noexcept { return position + base_; }
    std::uint32_t position_in(std::size_t slot) const noexcept { return positions_[slot] - base_; }

    // At the first slot of the probe run that holds no key.
    void place(std::uint64_t hash, std::uint32_t stored_position) noexcept {
        std::size_t i = hash & mask_;
        while (holds_key(tags_[i])) i = (i + 1) & mask_;
        tags_[i] = tag_of(hash);
        positions_[i] = stored_position;
    }

    // Empties table slot `hole` and moves later keys of its probe run back,
    // so that no lookup meets a gap before reaching its key. Tombstones stay
    // where they are.
    template <class HashAt>
    void empty_slot(std::size_t hole, HashAt& hash_at) {
        for (std::size_t next = (hole + 1) & mask_; tags_[next] != EMPTY; next = (next + 1) & mask_) {
            if (tags_[next] == TOMBSTONE) continue;
            const std::size_t home = hash_at(position_in(next)) & mask_;
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                tags_[hole] = tags_[next];
                positions_[hole] = positions_[next];
                hole = next;
            }
        }
        clear(hole);
    }

    // Empties `slot`, which ends its probe run, and the tombstones before it:
    // no lookup passes them any more.
    void clear(std::size_t slot) noexcept {
        tags_[slot] = EMPTY;
        for (std::size_t i = (slot - 1) & mask_; tags_[i] == TOMBSTONE; i = (i - 1) & mask_) tags_[i] = EMPTY;
    }

    // The slot of `position`, whose entry has hash `hash`.
    std::size_t slot_of(std::uint64_t hash, std::uint32_t position) const {
        const std::uint32_t wanted = stored(position);
        std::size_t i = hash & mask_;
        while (!(holds_key(tags_[i]) && positions_[i] == wanted)) {
            check(tags_[i] != EMPTY, "position table lost an entry");
            i = (i + 1) & mask_;
        }
        return i;
    }

    // After the removal of `removed`, with `after` positions beyond it: moves
    // every later position down by one. Each side is walked in the order in
    // which no renumbered slot takes a number that is still to be found.
    template <class HashAt>
    void renumber(std::uint32_t removed, std::size_t after, HashAt& hash_at) {
        const std::size_t side = std::min<std::size_t>(removed, after);
        if (side * PROBE_COST_IN_SLOTS >= tags_.size()) {
            for (std::size_t i = 0; i < tags_.size(); ++i)
                if (holds_key(tags_[i]) && position_in(i) > removed) --positions_[i];
        } else if (removed < after) {
            for (std::uint32_t p = removed; p-- > 0;) ++positions_[slot_of(hash_at(p), p)];
            ++base_;
        } else {
            for (std::size_t k = 1; k <= after; ++k) {
                const auto p = static_cast<std::uint32_t>(removed + k);
                --positions_[slot_of(hash_at(p), p)];
            }
        }
    }

    // Re-places the indexed positions in entry order, without tombstones:
    // the caller's array is read front to back, not in slot order.
    template <class HashAt>
    void rebuild(std::size_t capacity, HashAt& hash_at) {
        check(count_ <= UINT32_MAX, "position table too large");
        // Allocate before touching anything, so a failure leaves the table whole.
        std::vector<std::uint8_t> tags(capacity, EMPTY);
        std::vector<std::uint32_t> positions(capacity, 0);
        std::vector<bool> indexed;
        if (holes_ != 0) {
            indexed.resize(count_);
            for (std::size_t i = 0; i < tags_.size(); ++i)
                if (holds_key(tags_[i])) indexed[position_in(i)] = true;
        }
        tags_.swap(tags);
        positions_.swap(positions);
        mask_ = capacity - 1;
        base_ = 0;
        for (std::size_t p = 0; p < count_; ++p) {
            if (holes_ != 0 && !indexed[p]) continue;
            const auto position = static_cast<std::uint32_t>(p);
            place(hash_at(position), position);
        }
    }

    std::vector<std::uint8_t> tags_;
    std::vector<std::uint32_t> positions_;
    std::size_t mask_ = 0;
    // Positions taken, the holes among them included.
    std::size_t count_ = 0;
    std::size_t holes_ = 0;
    std::uint32_t base_ = 0;
};

}  // namespace vexa
