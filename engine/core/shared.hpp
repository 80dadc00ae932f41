#pragma once
// Shared<T>: the one reference-counted handle of the engine.
//
// Every shared core object (environments through `ArcEnv`, and the locked
// expressions, constraints, collections, models, solutions and bounds of the
// Python layer) lives in one heap block laid out as
//
//     offset 0   strong count (atomic u64): the number of shares
//     offset 8   weak count   (atomic u64): one held jointly by all shares
//     offset 16  the object
//
// Other native extensions receive that block through capsules and take or
// release shares by touching the two counters directly, so the layout is
// fixed and checked below. Releasing the last share destroys the object, then
// gives up the joint weak count; the block is freed when that reaches zero.
//
// Copying a handle takes a share, moving one hands its share over; a
// moved-from handle is empty and may only be destroyed or assigned to.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/unwind/fault.hpp"

namespace vexa {

struct SharedCounts {
    std::atomic<std::uint64_t> strong;
    std::atomic<std::uint64_t> weak;
};

static_assert(std::is_standard_layout_v<SharedCounts>);
static_assert(offsetof(SharedCounts, strong) == 0);
static_assert(offsetof(SharedCounts, weak) == 8);
static_assert(sizeof(std::atomic<std::uint64_t>) == 8 && std::atomic<std::uint64_t>::is_always_lock_free);

template <class T>
class Shared {
    // Raw storage keeps the block standard-layout whatever T is, so the
    // counters provably sit at the start.
    struct Block {
        SharedCounts counts;
        alignas(T) unsigned char storage[sizeof(T)];
    };
    static_assert(std::is_standard_layout_v<Block>);
    static_assert(offsetof(Block, counts) == 0);

public:
    // Far below the wrap of the counter; a count this high means a leak.
    static constexpr std::uint64_t MAX_STRONG = std::uint64_t{1} << 62;

    // A new block holding T built from `args`, with one share.
    template <class... Args>
    static Shared make(Args&&... args) {
        Block* block = new Block;
        block->counts.strong.store(1, std::memory_order_relaxed);
        block->counts.weak.store(1, std::memory_order_relaxed);
        try {
            ::new (static_cast<void*>(block->storage)) T(std::forward<Args>(args)...);
        } catch (...) {
            delete block;
            throw;
        }
        return Shared(block);
    }

    // Takes over one share that the caller owns (a capsule's, say) of the
    // block at `raw`, which must have been made by `make` of this T.
    static Shared adopt(void* raw) noexcept { return Shared(static_cast<Block*>(raw)); }
    // Takes a new share of the block at `raw`.
    static Shared share(void* raw) {
        Shared handle(static_cast<Block*>(raw));
        handle.acquire();
        return handle;
    }

    Shared() noexcept = default;
    Shared(const Shared& other) : block_(other.block_) { acquire(); }
    Shared(Shared&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    Shared& operator=(const Shared& other) {
        if (this != &other) {
            Shared copy(other);
            swap(copy);
        }
        return *this;
    }
    Shared& operator=(Shared&& other) noexcept {
        if (this != &other) {
            Shared taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~Shared() { release(); }

    void swap(Shared& other) noexcept { std::swap(block_, other.block_); }

    explicit operator bool() const noexcept { return block_ != nullptr; }

    T* get() const noexcept { return block_ ? object(block_) : nullptr; }
    T& operator*() const noexcept { return *object(block_); }
    T* operator->() const noexcept { return object(block_); }

    // The block's address, as handed to other extensions; null when empty.
    void* block() const noexcept { return block_; }
    // Gives the share up to the caller (for a capsule), leaving this empty.
    void* into_raw() noexcept { return std::exchange(block_, nullptr); }

    std::uint64_t strong_count() const noexcept {
        return block_ ? block_->counts.strong.load(std::memory_order_acquire) : 0;
    }
    std::uint64_t weak_count() const noexcept {
        return block_ ? block_->counts.weak.load(std::memory_order_acquire) : 0;
    }

    // Whether both handles share one block.
    bool same(const Shared& other) const noexcept { return block_ == other.block_; }

private:
    explicit Shared(Block* block) noexcept : block_(block) {}

    static T* object(Block* block) noexcept { return std::launder(reinterpret_cast<T*>(block->storage)); }

    void acquire() {
        if (!block_) return;
        std::uint64_t before = block_->counts.strong.fetch_add(1, std::memory_order_relaxed);
        if (before >= MAX_STRONG) [[unlikely]] {
            block_->counts.strong.fetch_sub(1, std::memory_order_relaxed);
            block_ = nullptr;
            raise_fault("shared object has too many shares");
        }
    }

    void release() noexcept {
        Block* block = std::exchange(block_, nullptr);
        if (!block) return;
        if (block->counts.strong.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        object(block)->~T();
        if (block->counts.weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete block;
    }

    Block* block_ = nullptr;
};

}  // namespace vexa
