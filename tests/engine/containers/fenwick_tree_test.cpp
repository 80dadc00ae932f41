#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "engine/containers/fenwick_tree.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// Against a plain list of counts, at sizes on both sides of powers of two:
// built from ones, then counts taken away, appended and dropped at the end,
// with every prefix sum and the index of every unit checked after each step.
TEST(FenwickTree, AgreesWithAPlainListOfCounts) {
    for (std::size_t size : {0u, 1u, 2u, 3u, 7u, 8u, 9u, 64u, 100u}) {
        SCOPED_TRACE(size);
        FenwickTree tree(size);
        std::vector<unsigned> counts(size, 1);
        auto expect_same = [&] {
            ASSERT_EQ(tree.size(), counts.size());
            std::size_t sum = 0;
            for (std::size_t i = 0; i <= counts.size(); ++i) {
                ASSERT_EQ(tree.sum_before(i), sum) << i;
                if (i == counts.size()) break;
                for (unsigned unit = 0; unit < counts[i]; ++unit) ASSERT_EQ(tree.find(sum + unit), i) << sum + unit;
                sum += counts[i];
            }
            EXPECT_THROW((void)tree.find(sum), InternalFault);
        };
        ASSERT_NO_FATAL_FAILURE(expect_same());
        std::mt19937 random(9);
        for (int step = 0; step < 60; ++step) {
            const auto choice = random() % 4;
            if (choice == 0 || counts.empty()) {
                tree.reserve(counts.size() + 1);
                tree.push_back();
                counts.push_back(1);
            } else if (choice == 1) {
                tree.pop_back();
                counts.pop_back();
            } else {
                const std::size_t i = random() % counts.size();
                if (counts[i] == 0) continue;
                tree.decrement(i);
                --counts[i];
            }
            ASSERT_NO_FATAL_FAILURE(expect_same()) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace vexa
