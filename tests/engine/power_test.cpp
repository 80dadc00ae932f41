// Powers end on small input: cycles of the product sequence, the bounds on
// what a power may hold and on its products, and cancellation.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/cancel.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/ops_pow_estimate.hpp"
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
    // Runs `fn` and fails when it takes ten seconds or more: each case takes
    // well under a second in a release build and a few under the sanitizers,
    // where a power multiplied out before its bounds are judged runs for
    // minutes.
    static void quickly(const std::function<void()>& fn) {
        const auto start = std::chrono::steady_clock::now();
        fn();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
    static void expect_computation(const std::function<void()>& fn, const std::string& message = "") {
        quickly([&] {
            try {
                fn();
                ADD_FAILURE() << "no error";
            } catch (const VexaModelError& error) {
                EXPECT_EQ(error.kind(), ErrorKind::Computation);
                if (!message.empty()) {
                    EXPECT_EQ(error.display(), "error during computation: " + message);
                }
            }
        });
    }
    // The sum of n new Binary variables.
    Expression sum_of_binaries(int n) {
        Expression sum(env);
        for (int k = 0; k < n; ++k) {
            std::string name = "b";
            name += std::to_string(env.len());
            add_assign(sum, env.insert(name, Vtype::Binary));
        }
        return sum;
    }
    ArcEnv env = ArcEnv::make_default();
    VarRef x = env.insert("x", Vtype::Binary);
    VarRef y = env.insert("y", Vtype::Binary);
    VarRef s = env.insert("s", Vtype::Spin);
    VarRef t = env.insert("t", Vtype::Spin);
    VarRef r = env.insert("r", Vtype::Real);
    VarRef i = env.insert("i", Vtype::Integer);
    VarRef j = env.insert("j", Vtype::Integer);
    VarRef not_x = ~x;

    // One term with the factors as written, unreduced.
    Expression written(std::vector<VarId> ids, double bias) {
        Expression term(env);
        if (ids.size() == 2)
            term.ensure_quadratic().add(ids[0], ids[1], bias);
        else
            term.ensure_higher_order().at(ids) += bias;
        return term;
    }
    // The one higher-order term of `count` factors of each variable.
    Expression one_term(std::initializer_list<VarId> ids, std::uint64_t count, double bias) {
        std::vector<VarId> key;
        for (VarId id : ids) key.insert(key.end(), count, id);
        Expression term(env);
        term.ensure_higher_order().at_sorted(key) += bias;
        return term;
    }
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
        r * r * i * 0.5 + ~x * y * r - 1.0,
        ~x * ~x * y * r + x * r * 2.0 + s,
        i * i * i * 0.0 + i,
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

// A power that could hold a term of more than 2^20 factors, or more than
// 2^32 factors in all, is refused before its first product.
TEST_F(Powers, TooLargeAPowerIsRefusedAtOnce) {
    constexpr std::uint64_t TWO_20 = std::uint64_t{1} << 20;
    const std::string one_term = " has too many factors for one term";
    expect_computation([&] { pow(i + 1.0, 2 * TWO_20); }, "power 2097152" + one_term);
    // (i + 1)^n holds n (n + 1) / 2 factors.
    expect_computation([&] { pow(i + 1.0, TWO_20); }, "power 1048576 has too many factors in all");
    expect_computation([&] { pow(r * 2.0, 1'000'000'000'000'000'000u); });
    expect_computation([&] { pow(pow(i, TWO_20), 64); });
    expect_computation([&] { pow(r * x * 2.0, TWO_20 + 1); });
    expect_computation([&] { pow(r + i + x + 1.0, 100'000); });
    // 2^32 Binary terms could arise from 32 variables.
    expect_computation([&] { pow(sum_of_binaries(32), 1'000'000); });
    // A failed power in place leaves its target unchanged.
    Expression target = r * 2.0;
    EXPECT_THROW(pow_assign(target, 1'000'000'000'000'000'000u), VexaModelError);
    expect_identical(target, r * 2.0);
}

TEST_F(Powers, PowersWithinTheBoundsAreMade) {
    // A one-term power within the bounds is its repeated products.
    expect_identical(pow(r * 2.0, 40), repeated(r * 2.0, 40));
    // A bias that dies out before the bound ends the power at zero instead.
    quickly([&] { expect_identical(pow(r * 1e-200, std::uint64_t{1} << 40), repeated(r * 1e-200, 4)); });
    // A one-term base with a bias below 1 holds at most two terms whatever
    // its power; above 1 its bias overflows, and inf times the base's zero
    // offset leaves a NaN term behind at every product.
    quickly([&] { expect_identical(pow(r * 0.5, std::uint64_t{1} << 20), repeated(r * 0.5, 1100)); });
    expect_computation([&] { pow(r * 2.0, std::uint64_t{1} << 20); }, "power 1048576 has too many factors in all");
    // Binary and Spin variables count once per term: 2^20 terms at most.
    EXPECT_LE(PowerBounds::typed(sum_of_binaries(20)).power(1'000'000).all_factors, std::uint64_t{1} << 25);
    // A power's cost follows what it holds: (i + 1)^2000 holds 2001 terms and
    // two million factors, (i + r + 1)^150 11470 higher-order terms and a
    // million factors.
    quickly([&] {
        const Expression p = pow(i + 1.0, 2000);
        EXPECT_EQ(p.higher_order()->size(), 1998u);
        EXPECT_EQ(p.degree(), 2000u);
        EXPECT_EQ(pow(i + r + 1.0, 150).higher_order()->size(), 11470u);
    });
    expect_identical(pow(i + r * 0.5 + 1.0, 40), repeated(i + r * 0.5 + 1.0, 40));
}

// A base of one term and no constant is followed without multiplying; each
// power is still, bit for bit, its repeated products: biases that alternate,
// die out or overflow (and then leave NaN terms behind), spins that pair off
// into a constant, a variable that meets its partner, factors written
// unreduced, an offset of -0.0, and a bias of zero, NaN or inf.
TEST_F(Powers, OneTermPowersAreTheRepeatedProducts) {
    Expression negative_zero = i * j;
    negative_zero.set_offset(-0.0);
    const std::vector<Expression> bases = {
        i * j,
        i * j * 2.0,
        i * -1.0,
        r * 0.5,
        x * y * 3.0,
        x * i * 1e300,
        r * i * 1e-200,
        s * t,
        s * t * -2.0,
        s * 3.0,
        not_x * 1.5,
        not_x * y * 2.0,
        written({x.id(), not_x.id(), y.id()}, 1.0),
        written({x.id(), x.id(), y.id()}, 1.0),
        written({s.id(), s.id(), t.id()}, 0.5),
        written({s.id(), s.id()}, 1.0),
        written({not_x.id(), not_x.id(), i.id()}, 1.0),
        negative_zero,
        i * j * 0.0,
        i * j * std::numeric_limits<double>::quiet_NaN(),
        i * j * std::numeric_limits<double>::infinity(),
    };
    const std::uint64_t exponents[] = {2, 3, 4, 5, 6, 7, 8, 9, 60};
    for (const Expression& base : bases)
        for (std::uint64_t n : exponents) {
            SCOPED_TRACE(base.debug() + " ** " + std::to_string(n));
            expect_identical(pow(base, n), repeated(base, n));
        }
    // Past a bias that dies out, overflows or cycles.
    quickly([&] {
        for (const Expression& base : {i * 2.0, r * 0.5, x * y * 3.0, s * t * -2.0, not_x * 1.5}) {
            SCOPED_TRACE(base.debug());
            expect_identical(pow(base, 1100), repeated(base, 1100));
        }
        for (const Expression& base : {x * y * 3.0, s * t, s * t * -1.0, written({s.id(), s.id(), t.id()}, -1.0)}) {
            SCOPED_TRACE(base.debug());
            expect_identical(pow(base, 1'000'000'000'000'000'000u), repeated(base, 1000));
            expect_identical(pow(base, 1'000'000'000'000'000'001u), repeated(base, 1001));
        }
    });
}

// What a one-term base, or a base whose factors reduce (~x * ~x is ~x), comes
// to at the limits: one term of up to 2^20 factors, whatever the exponent,
// and a term of more refused.
TEST_F(Powers, OneTermAndReducingPowersAreCountedExactly) {
    constexpr std::uint64_t TWO_19 = std::uint64_t{1} << 19;
    constexpr std::uint64_t TWO_20 = std::uint64_t{1} << 20;
    struct Case {
        std::string power;
        std::function<Expression()> made;
        std::function<Expression()> expected;
    };
    const Case cases[] = {
        {"(i * j) ** 65537", [&] { return pow(i * j, 65537); }, [&] { return one_term({i.id(), j.id()}, 65537, 1.0); }},
        {"(i * i) ** 65537", [&] { return pow(i * i, 65537); }, [&] { return one_term({i.id()}, 131074, 1.0); }},
        {"(i * j) ** 2**19", [&] { return pow(i * j, TWO_19); },
         [&] { return one_term({i.id(), j.id()}, TWO_19, 1.0); }},
        {"(-i) ** 2**20", [&] { return pow(i * -1.0, TWO_20); }, [&] { return one_term({i.id()}, TWO_20, 1.0); }},
        {"(x + ~x) ** 65536", [&] { return pow(x + not_x, 65536); }, [&] { return repeated(x + not_x, 2); }},
        {"(~x + 1) ** 2**20", [&] { return pow(not_x + 1.0, TWO_20); }, [&] { return repeated(not_x + 1.0, 1100); }},
        {"(~x + 1) ** (2**20 + 1)", [&] { return pow(not_x + 1.0, TWO_20 + 1); },
         [&] { return repeated(not_x + 1.0, 1100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        quickly([&] {
            try {
                expect_identical(c.made(), c.expected());
            } catch (const VexaModelError& error) {
                ADD_FAILURE() << error.display();
            }
        });
    }
    const std::string too_long = " has too many factors for one term";
    expect_computation([&] { pow(i * j, TWO_19 + 1); }, "power 524289" + too_long);
    expect_computation([&] { pow(i * -1.0, TWO_20 + 1); }, "power 1048577" + too_long);
    // Once 2^k overflows, each product leaves one more term behind (NaN):
    // about 2^37 factors in all.
    expect_computation([&] { pow(i * 2.0, TWO_19 + 1); }, "power 524289 has too many factors in all");
}

TEST_F(Powers, MoreThanThePairBoundFails) {
    // 65536 terms, which settle only once their biases overflow: a thousand
    // products of a million pairs each, cut short at 2^24 pairs (some
    // seconds: not timed).
    try {
        pow(sum_of_binaries(16), std::uint64_t{1} << 21);
        ADD_FAILURE() << "no error";
    } catch (const VexaModelError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::Computation);
        EXPECT_EQ(error.display(), "error during computation: power 2097152 needs too many products");
    }
    // A square is its first product, which the bound leaves alone: 4100^2
    // pairs are more than 2^24.
    EXPECT_EQ(pow(sum_of_binaries(4100), 2).quadratic()->size(), std::size_t{4100} * 4099 / 2);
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
