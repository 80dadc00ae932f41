/*
 * Pins the ChaCha core and seeded stream against fixed vectors, then checks Solution::from_random.
 * from_random draws n rows for the variables of an ArcEnv, in insertion order, from a stream fixed
 * by the seed or, with no seed, keyed from the operating system. Each variable is drawn within its
 * bounds or its vtype's default range, and identical rows fold into counts. Timing is recorded
 * while objective, energy and feasibility lists stay unset. Integer bounds a column cannot store,
 * or a non-finite real range, raise RandomSampling errors.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "engine/core/chacha.hpp"
#include "solution_fixtures.hpp"

namespace vexa {
namespace {

using soltest::failure;
using soltest::stored;

// The state of the published ChaCha20 block-function example: key bytes 0 to
// 31, block counter 1, nonce 00 00 00 09 00 00 00 4a 00 00 00 00.
ChaChaState published_input() {
    return {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u, 0x03020100u, 0x07060504u, 0x0b0a0908u, 0x0f0e0d0cu,
            0x13121110u, 0x17161514u, 0x1b1a1918u, 0x1f1e1d1cu, 0x00000001u, 0x09000000u, 0x4a000000u, 0x00000000u};
}

TEST(ChaCha, BlockFunctionMatchesThePublishedVector) {
    const ChaChaState expected20{0xe4e7f110u, 0x15593bd1u, 0x1fdd0f50u, 0xc47120a3u, 0xc7f4d1c7u, 0x0368c033u,
                                 0x9aaa2204u, 0x4e6cd4c3u, 0x466482d2u, 0x09aa9f07u, 0x05d7c214u, 0xa2028bd9u,
                                 0xd19c12b5u, 0xb94e16deu, 0xe883d0cbu, 0x4e3c50a2u};
    // chacha_block takes the state and a round count, so one input checks both 20 and 12 rounds.
    EXPECT_EQ(chacha_block(published_input(), 20), expected20);
    // The same core after 12 rounds.
    const ChaChaState expected12{0x66138b7fu, 0x9937c777u, 0x7d77e7e3u, 0xccd8e616u, 0x39ce87c7u, 0xc6904969u,
                                 0x0287e028u, 0x0b19e99cu, 0x1ae34bdau, 0x0221fec3u, 0x7c73ada9u, 0xb0a32ff8u,
                                 0x33b6686eu, 0x825cc671u, 0x0a049972u, 0xa0a81bdeu};
    EXPECT_EQ(chacha_block(published_input(), 12), expected12);
}

TEST(ChaCha, SeededKeyAndStream) {
    const ChaChaKey key42{0x7ba18fa4u, 0x0a3d3258u, 0xcca1b8eau, 0xb8140169u,
                          0x75c88c2bu, 0x54f7b418u, 0xa16e448du, 0xf220dfe4u};
    // The key for seed 42 and the first key word for seed 0 are pinned, so a seeded run stays
    // reproducible.
    EXPECT_EQ(key_from_seed(42), key42);
    EXPECT_EQ(key_from_seed(0)[0], 0xf973f2ecu);
    ChaChaRng rng = chacha12(key42);
    // Words 0 to 15 are block 0; 64-bit draws read across the block boundary
    // low word first.
    EXPECT_EQ(rng.next_u32(), 0x222724a2u);
    for (int i = 1; i < 15; ++i) rng.next_u32();
    // After word 0 and fourteen more, this draw takes word 15 as its low half and word 16, the
    // first word of block 1, as its high half; the next 32-bit draw reads word 17.
    EXPECT_EQ(rng.next_u64(), 0xa11c835e'd9688d9bu);
    EXPECT_EQ(rng.next_u32(), 0x219b7e47u);
    // Two keys taken from the operating system are expected to differ.
    EXPECT_NE(key_from_os(), key_from_os());
}

// One variable of each vtype: binary x (inverted), integer n in [3, 10], real r in [-1, 2], and
// spin s.
ArcEnv mixed_env() {
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    env.invert(x);
    env.insert("n", Vtype::Integer, LazyBounds{Bound::bounded(3), Bound::bounded(10)});
    env.insert("r", Vtype::Real, LazyBounds{Bound::bounded(-1.0), Bound::bounded(2.0)});
    env.insert("s", Vtype::Spin);
    return env;
}

TEST(SolutionRandom, SeededDrawsFollowTheStream) {
    const Solution s = Solution::from_random(5, 42, mixed_env());
    EXPECT_EQ(s.variable_names(), (std::vector<std::string>{"x", "n", "r", "s"}));
    EXPECT_EQ(stored(s, "x"), (std::vector<double>{0, 1, 0, 1, 1}));
    EXPECT_EQ(stored(s, "n"), (std::vector<double>{10, 10, 7, 5, 4}));
    EXPECT_EQ(stored(s, "r"), (std::vector<double>{0.8880239791580837, 0.43821229655152094, 1.4658667233329639,
                                                   0.7965700695748528, 1.5995008329670997}));
    EXPECT_EQ(stored(s, "s"), (std::vector<double>{-1, 1, -1, 1, 1}));
    // The five drawn rows all differ, so nothing folds and every count is 1.
    EXPECT_EQ(s.counts, (std::vector<std::uint64_t>(5, 1)));
    EXPECT_EQ(s.sense, Sense::Min);
    ASSERT_TRUE(s.timing);
    EXPECT_LE(s.timing->start, s.timing->end);
    EXPECT_FALSE(s.timing->qpu || s.obj_values || s.raw_energies || s.feasible);

    // Sense does not change the draws: once sense and timing are aligned, the Max run equals the
    // Min run.
    Solution again = Solution::from_random(5, 42, mixed_env(), Sense::Max);
    EXPECT_EQ(again.sense, Sense::Max);
    again.sense = Sense::Min;
    again.timing = s.timing;
    EXPECT_TRUE(again == s);
}

TEST(SolutionRandom, RangesAndTheirRefusals) {
    auto env_with = [](Vtype vtype, std::optional<LazyBounds> bounds) {
        ArcEnv env = ArcEnv::make_default();
        env.insert("v", vtype, bounds);
        return env;
    };
    // One-point ranges give one row read n times.
    const Solution three =
        Solution::from_random(50, 1, env_with(Vtype::Integer, LazyBounds{Bound::bounded(3), Bound::bounded(3)}));
    // All 50 draws give 3, so they fold into one row of count 50.
    EXPECT_EQ(stored(three, "v"), std::vector<double>{3});
    EXPECT_EQ(three.counts, std::vector<std::uint64_t>{50});
    const Solution point =
        Solution::from_random(4, 1, env_with(Vtype::Real, LazyBounds{Bound::bounded(1.5), Bound::bounded(1.5)}));
    EXPECT_EQ(stored(point, "v"), std::vector<double>{1.5});

    // The default integer range is [0, 2^63 - 513]; the full range ends there too.
    const Solution wide = Solution::from_random(100, 3, env_with(Vtype::Integer, std::nullopt));
    for (double v : stored(wide, "v")) EXPECT_GE(v, 0.0);
    const Solution full =
        Solution::from_random(3, 7, env_with(Vtype::Integer, LazyBounds{Bound::unbounded(), Bound::unbounded()}));
    // With both bounds unbounded, draws cover negative values as well.
    EXPECT_EQ(stored(full, "v"),
              (std::vector<double>{-8664115439985951744.0, -3558629958903505408.0, -6592088678073648128.0}));
    // The range ends at the largest integer a column stores: draws near 2^63
    // never round up to it.
    const Solution top = Solution::from_random(
        200, 11, env_with(Vtype::Integer, LazyBounds{Bound::bounded(0x1p63 - 2048), Bound::unbounded()}));
    // Doubles between 2^62 and 2^63 are 1024 apart, so [2^63 - 2048, 2^63 - 1024] holds just two
    // values. The 200 draws fold into those two rows, and both convert back to int64.
    const std::vector<double> near_top = stored(top, "v");
    EXPECT_EQ(near_top.size(), 2u);
    for (double v : near_top) EXPECT_LE(v, 0x1p63 - 1024);
    EXPECT_EQ(top.samples.at(0).value.as_assignments().size(), 2u);

    using E = ErrorKind;
    // An integer upper bound of 1e19 exceeds int64, and a real with no bounds has a non-finite
    // range. The span from -1e308 to 1e308 is 2e308, which overflows a double.
    const std::pair<ArcEnv, std::string> refusals[] = {
        {env_with(Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(1e19)}),
         "random sampling failed due to: unexpected bounds."},
        {env_with(Vtype::Real, std::nullopt),
         "random sampling failed due to: Non-finite range in uniform distribution"},
        {env_with(Vtype::Real, LazyBounds{Bound::bounded(-1e308), Bound::bounded(1e308)}),
         "random sampling failed due to: Non-finite range in uniform distribution"},
    };
    for (const auto& [env, text] : refusals)
        EXPECT_EQ(failure([&] { Solution::from_random(2, 1, env); }, E::RandomSampling), text);
}

TEST(SolutionRandom, EdgeSizes) {
    const Solution none = Solution::from_random(0, 5, mixed_env());
    // Zero rows still give a column for each of the four variables.
    EXPECT_EQ(none.num_columns(), 4u);
    EXPECT_EQ(none.num_rows(), 0u);
    EXPECT_TRUE(none.counts.empty());

    const Solution no_vars = Solution::from_random(3, 5, ArcEnv::make_default());
    EXPECT_EQ(no_vars.num_columns(), 0u);
    // With no columns the three rows are not folded; each keeps count 1.
    EXPECT_EQ(no_vars.counts, (std::vector<std::uint64_t>{1, 1, 1}));

    // Unseeded draws come from the operating system.
    ArcEnv reals = ArcEnv::make_default();
    reals.insert("a", Vtype::Real, LazyBounds{Bound::bounded(0), Bound::bounded(1)});
    // Two unseeded runs over a continuous range are expected to differ.
    EXPECT_FALSE(Solution::from_random(4, std::nullopt, reals) == Solution::from_random(4, std::nullopt, reals));
}

}  // namespace
}  // namespace vexa
