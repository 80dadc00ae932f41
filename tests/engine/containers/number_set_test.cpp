/*
 * Checks NumberSet::first_absent_from against a linear scan of a std::vector<bool> of held flags.
 * For each bound, random insertions and erasures are each followed by a query from a random start.
 * Then every number but one is held, then all of them. Last come a refused out-of-range insert and
 * an empty set.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "engine/containers/number_set.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Against a plain list of flags, at bounds on both sides of a word and of a
// level: random insertions and erasures, filling all but one number, then
// every number.
TEST(NumberSet, FindsTheFirstAbsentNumberAsAPlainListDoes) {
    for (std::size_t bound : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{4096},
                              std::size_t{4097}, std::size_t{300000}}) {
        SCOPED_TRACE(bound);
        NumberSet set(bound);
        std::vector<bool> held(bound, false);
        // Scans forward to the first unheld number, or stops at bound; e.g. held {2,3} and from 2
        // gives 4.
        auto expect_same = [&](std::size_t from) {
            std::size_t absent = from;
            while (absent < bound && held[absent]) ++absent;
            ASSERT_EQ(set.first_absent_from(from), absent) << "from " << from;
        };
        std::mt19937 random(3);
        for (int round = 0; round < 2000; ++round) {
            const std::size_t n = random() % bound;
            // Only every third round erases, so long held runs build up.
            if (round % 3 == 2) {
                set.erase(n);
                held[n] = false;
            } else {
                set.insert(n);
                held[n] = true;
            }
            ASSERT_NO_FATAL_FAILURE(expect_same(random() % bound));
        }
        // random() % bound is at most bound - 1, so last stays in [0, bound - 1].
        const std::size_t last = bound - 1 - random() % bound;
        for (std::size_t n = 0; n < bound; ++n) {
            if (n == last) continue;
            set.insert(n);
            held[n] = true;
        }
        for (std::size_t from : {std::size_t{0}, last / 2, last, bound - 1}) ASSERT_NO_FATAL_FAILURE(expect_same(from));
        set.insert(last);
        // With every number held, the answer is bound itself.
        EXPECT_EQ(set.first_absent_from(0), bound);
        set.erase(0);
        EXPECT_EQ(set.first_absent_from(0), 0u);
        EXPECT_EQ(set.first_absent_from(1), bound);
    }
    // 64 is one past the largest number a bound of 64 admits.
    EXPECT_THROW(NumberSet(64).insert(64), InternalFault);
    EXPECT_EQ(NumberSet().first_absent_from(0), 0u);
}

}  // namespace
}  // namespace vexa
