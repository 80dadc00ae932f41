// Powers end on small input: cycles of the product sequence, the factor and
// product bounds, and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/ops.hpp"
#include "engine/error/error.hpp"

namespace vexa {
namespace {

class Powers : public ::testing::Test {
protected:
    ~Powers() override { set_cancellation_hook(nullptr); }

    // The specified computation: n - 1 products with the base, no shortcut.
    static Expression repeated(const Expression& base, std::uint64_t n) {
        Expression e = base;
        for (std::uint64_t k = 1; k < n; ++k) e = multiply(e, base);
        return e;
    }
    static void expect_identical(const Expression& a, const Expression& b) {
        EXPECT_TRUE(a.identical(b)) << a.debug() << "\n" << b.debug();
    }
    // Runs `fn` and fails when it takes a second or more.
    static void quickly(const std::function<void()>& fn) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    static void expect_computation(const std::function<void()>& fn) {
        quickly([&] {
            try {
                fn();
                ADD_FAILURE() << "no error";
            } catch (const VexaModelError& error) {
                EXPECT_EQ(error.kind(), ErrorKind::Computation);
            }
        });
    }

    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef y = env.insert("y", Vtype::Binary);
    VarRef s = env.insert("s", Vtype::Spin);
    VarRef t = env.insert("t", Vtype::Spin);
    VarRef r = env.insert("r", Vtype::Real);
    VarRef i = env.insert("i", Vtype::Integer);
};

// Small powers of mixed expressions are exactly the repeated products,
// whether or not their sequence reaches a cycle.
TEST_F(Powers, SmallPowersAreTheRepeatedProducts) {
    const std::vector<Expression> bases = {
        x + y,
        x - y,
        s + t,
        s - t * 0.5,
        (x + s) * 3.0 + 1.0,
        r + x,
        i * 2.0 + s * t,
        x * 0.0 + y,
        -(x - y),
        ~x + x * 2.0,
        Expression(env, -0.0) + x * 1e300,
    };
    for (const Expression& base : bases)
        for (std::uint64_t n = 2; n <= 9; ++n) {
            SCOPED_TRACE(base.debug() + " ** " + std::to_string(n));
            expect_identical(pow(base, n), repeated(base, n));
        }
}

// A fixed point ((x + y) over binaries overflows its cross term to inf and
// stays there) and a cycle of two ((x - y) over binaries, and spins) end the
// loop with the exact result of all the products.
TEST_F(Powers, CyclesEndWithTheExactResult) {
    quickly([&] {
        const Expression sum = x + y;
        const Expression settled = repeated(sum, 1500);
        expect_identical(pow(sum, 10'000'000), settled);
        expect_identical(pow(sum, (std::uint64_t{1} << 63) - 1), settled);
        for (const Expression& base : {x - y, s + t, (s - t) * 3.0}) {
            SCOPED_TRACE(base.debug());
            expect_identical(pow(base, 1'000'000'000'000'000'000u), repeated(base, 2000));
            expect_identical(pow(base, 1'000'000'000'000'000'001u), repeated(base, 2001));
        }
    });
}

TEST_F(Powers, FactorBoundHoldsForEveryProduct) {
    expect_computation([&] { pow(r * 2.0, 1'000'000'000'000'000'000u); });
    expect_computation([&] { pow(pow(i, std::uint64_t{1} << 20), 64); });
    expect_computation([&] { pow(r * x * 2.0, (std::uint64_t{1} << 20) + 1); });
    // Within the bound the one-term shortcut does not apply: same as before.
    expect_identical(pow(r * 2.0, 40), repeated(r * 2.0, 40));
    // A bias that dies out before the bound ends the power at zero instead.
    quickly([&] { expect_identical(pow(r * 1e-200, std::uint64_t{1} << 40), repeated(r * 1e-200, 4)); });
    // A failed power in place leaves its target unchanged.
    Expression target = r * 2.0;
    EXPECT_THROW(pow_assign(target, 1'000'000'000'000'000'000u), VexaModelError);
    expect_identical(target, r * 2.0);
}

TEST_F(Powers, MoreThanTheProductBoundFails) {
    // A bias that neither settles nor dies out for 2^20 products (a few
    // tenths of a second: not timed, so a loaded machine does not fail it).
    try {
        pow(x * (1.0 + 0x1p-40), (std::uint64_t{1} << 20) + 2);
        ADD_FAILURE() << "no error";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Computation);
    }
}

TEST_F(Powers, LongProductsPollTheCancellationHook) {
    struct Cancelled {};
    static int polls;
    polls = 0;
    set_cancellation_hook([] {
        if (++polls == 3) throw Cancelled{};
    });
    Expression target = r + i + x + 1.0;
    const Expression before = target;
    EXPECT_THROW(pow_assign(target, 1000), Cancelled);
    EXPECT_EQ(polls, 3);
    expect_identical(target, before);
}

}  // namespace
}  // namespace vexa
