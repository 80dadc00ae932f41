#pragma once
// RemovedSlots: which slots of an array of slots are removed, and while any
// is, the map between a slot and its position among the slots that are not.
//
// Nothing is kept until the first removal (`start`): with none removed a
// position is its slot. From then on, a flag per slot marks the removed ones
// and a Fenwick tree counts the others, so that a position turns into its
// slot and a slot into its position in O(log n). `clear` drops it all when
// the owner has dropped the removed slots.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/containers/fenwick_tree.hpp"

namespace vexa {

class RemovedSlots {
public:
    RemovedSlots() = default;
    RemovedSlots(const RemovedSlots&) = default;
    RemovedSlots& operator=(const RemovedSlots&) = default;
    // A moved-from one has none removed.
    RemovedSlots(RemovedSlots&& other) noexcept
        : removed_(std::move(other.removed_)),
          present_(std::move(other.present_)),
          count_(std::exchange(other.count_, 0)) {}
    RemovedSlots& operator=(RemovedSlots&& other) noexcept {
        if (this != &other) {
            removed_ = std::move(other.removed_);
            present_ = std::move(other.present_);
            count_ = std::exchange(other.count_, 0);
        }
        return *this;
    }

    // How many slots are removed.
    std::size_t count() const noexcept { return count_; }
    bool any() const noexcept { return count_ != 0; }
    bool removed(std::size_t slot) const noexcept { return count_ != 0 && removed_[slot] != 0; }

    // Before the first removal from `slots` slots: flags and counts for every
    // one of them. The only step that allocates more than room for a slot.
    void start(std::size_t slots) {
        std::vector<std::uint8_t> removed(slots, 0);
        FenwickTree present(slots);
        removed_.swap(removed);
        present_ = std::move(present);
    }

    // Room for `slots` slots in all, while any is removed: appending up to
    // that many cannot fail.
    void reserve(std::size_t slots) {
        if (count_ == 0) return;
        if (slots > removed_.capacity()) removed_.reserve(std::max(slots, removed_.capacity() * 2));
        present_.reserve(slots);
    }
    // A slot appended to the array, or dropped from its end.
    void push_back() {
        if (count_ == 0) return;
        removed_.push_back(0);
        present_.push_back();
    }
    void pop_back() noexcept {
        if (count_ == 0) return;
        removed_.pop_back();
        present_.pop_back();
    }

    // Marks `slot`, not removed yet, as removed (after `start`).
    void remove(std::size_t slot) noexcept {
        removed_[slot] = 1;
        ++count_;
        present_.decrement(slot);
    }

    // After the owner dropped every removed slot: none is removed.
    void clear() noexcept {
        removed_.clear();
        present_ = FenwickTree();
        count_ = 0;
    }

    // While any is removed: the position of `slot`, the number of slots
    // before it that are not removed, and the slot at `position`, which
    // must be below the slots that are not (fault).
    std::size_t position_of(std::size_t slot) const noexcept { return present_.sum_before(slot); }
    std::size_t slot_at(std::size_t position) const { return present_.find(position); }

private:
    // Per slot, while any is removed: 1 for a removed one.
    std::vector<std::uint8_t> removed_;
    // A count of one per slot that is not removed.
    FenwickTree present_;
    std::size_t count_ = 0;
};

}  // namespace vexa
