/*
 * Checks sqids_encode with its default settings against fixed ids: an empty input gives an empty
 * id, and the cases cover single numbers, lists and values up to the signed 64-bit maximum. They
 * also include inputs whose first id is blocked and made again. A second test checks that
 * UINT64_MAX gives a non-empty id that is the same on every call and differs from the id of its
 * neighbour.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/hashing/sqids.hpp"

namespace vexa {
namespace {

TEST(EnvSqids, EncodesWithTheDefaultSettings) {
    struct Case {
        std::vector<std::uint64_t> numbers;
        const char* id;
    };
    const Case cases[] = {
        {{}, ""},
        {{1, 2, 3}, "86Rf07"},  // the published example
        {{0}, "bM"},
        {{1}, "Uk"},
        {{3}, "Ef"},
        {{61}, "Ukp"},
        {{62}, "bnn"},
        {{1000}, "pnd"},
        {{4294967295}, "EFF5Loc"},
        {{9223372036854775807ULL}, "AqkYhRmbHpEX"},
        {{0, 0}, "SvIz"},
        {{100, 200}, "1457O5"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "hwB5vcCxfAyBnVKMtAaV"},
        {{9223372036854775807ULL, 0}, "7xWR6OFSy3eCdk"},
        // Ids whose first encoding is on the block list and is made again.
        {{15583}, "rxzk"},
        {{21606}, "ZTAa"},
        {{44266}, "zGo4"},
        {{79296}, "z8QD"},
    };
    for (const Case& c : cases) EXPECT_EQ(sqids_encode(c.numbers), c.id);
}

TEST(EnvSqids, EncodesTheWholeUnsignedRange) {
    const std::vector<std::uint64_t> max{UINT64_MAX};
    std::string id = sqids_encode(max);
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(sqids_encode(max), id);
    // Neighbouring inputs at the top of the range must still give different ids.
    EXPECT_NE(id, sqids_encode(std::vector<std::uint64_t>{UINT64_MAX - 1}));
}

}  // namespace
}  // namespace vexa
