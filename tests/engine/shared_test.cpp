/*
 * Tests the shared-ownership handle and the reader/writer lock that never waits. Shared<T>::make
 * builds an object in a block that holds two 64-bit counters, and the tests read those counters
 * straight from memory. Copies, moves, raw handoff and resets are checked against strong_count and
 * a tally of live objects. Locked<T> hands out read and write guards that throw LockConflict
 * instead of waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "engine/core/rw_state.hpp"
#include "engine/core/shared.hpp"

namespace vexa {
namespace {

// Raises the int it points to while alive and lowers it when destroyed, so the tally shows how
// many objects exist.
struct Counted {
    explicit Counted(int* alive) : alive_(alive) { ++*alive_; }
    ~Counted() { --*alive_; }
    int* alive_;
};

// memcpy reads the counter without assuming anything about the block's alignment or type.
std::uint64_t counter_at(void* block, std::size_t offset) {
    std::uint64_t value;
    std::memcpy(&value, static_cast<char*>(block) + offset, sizeof value);
    return value;
}

TEST(EnvShared, CountersSitWhereForeignCodeReadsThem) {
    int alive = 0;
    auto first = Shared<Counted>::make(&alive);
    // The copy below raises offset 0 to 2, so that counter follows strong copies; offset 8 stays
    // at 1 throughout.
    EXPECT_EQ(counter_at(first.block(), 0), 1u);
    EXPECT_EQ(counter_at(first.block(), 8), 1u);
    {
        auto second = first;
        EXPECT_EQ(counter_at(first.block(), 0), 2u);
        EXPECT_EQ(counter_at(first.block(), 8), 1u);
        EXPECT_TRUE(second.same(first));
    }
    EXPECT_EQ(first.strong_count(), 1u);
    EXPECT_EQ(alive, 1);
}

TEST(EnvShared, LastShareDestroysTheObject) {
    int alive = 0;
    {
        auto a = Shared<Counted>::make(&alive);
        auto b = a;
        auto c = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(c.strong_count(), 2u);
        b = Shared<Counted>();
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(c.strong_count(), 1u);
    }
    EXPECT_EQ(alive, 0);
}

TEST(EnvShared, RawSharesRoundTrip) {
    int alive = 0;
    auto owner = Shared<Counted>::make(&alive);
    // The temporary copy raises the count to 2, and into_raw keeps that share alive after the
    // temporary is gone.
    void* raw = Shared<Counted>(owner).into_raw();  // a capsule's share
    EXPECT_EQ(owner.strong_count(), 2u);
    {
        auto extra = Shared<Counted>::share(raw);
        EXPECT_EQ(owner.strong_count(), 3u);
    }
    {
        // share added a handle of its own, while adopt takes over the raw share, so leaving this
        // scope drops the count from 2 to 1.
        auto adopted = Shared<Counted>::adopt(raw);
    }
    EXPECT_EQ(owner.strong_count(), 1u);
    EXPECT_EQ(alive, 1);
}

TEST(EnvLock, ReadersShareAndWritersExclude) {
    Locked<int> value(std::in_place, 7);
    {
        auto a = value.read();
        auto b = value.read();
        EXPECT_EQ(*a + *b, 14);
        EXPECT_EQ(value.state().readers(), 2u);
        EXPECT_THROW(value.write(), LockConflict);
    }
    {
        auto w = value.write();
        *w = 8;
        EXPECT_THROW(value.read(), LockConflict);
        EXPECT_THROW(value.write(), LockConflict);
    }
    EXPECT_EQ(*value.read(), 8);
    EXPECT_TRUE(value.state().is_free());
}

TEST(EnvLock, ContendedUseNeverWaitsAndEndsFree) {
    Locked<long> value(std::in_place, 0);
    std::atomic<long> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20000; ++i) {
                try {
                    // (i + t) % 3 makes about one iteration in three a write, staggered so the
                    // threads write at different iterations.
                    if ((i + t) % 3 == 0) {
                        auto w = value.write();
                        ++*w;
                        written.fetch_add(1);
                    } else {
                        auto r = value.read();
                        (void)*r;
                    }
                } catch (const LockConflict&) {
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_TRUE(value.state().is_free());
    // Writers excluded each other: no increment was lost.
    EXPECT_EQ(*value.read(), written.load());
}

}  // namespace
}  // namespace vexa
