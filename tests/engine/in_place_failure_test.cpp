// In-place operators under allocation failure: whichever allocation of the
// operation fails, the receiver keeps its value bit for bit.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/substitute.hpp"
#include "engine/io/expression_text.hpp"
#include "engine/unwind/decimal.hpp"
#include "tests/engine/test_names.hpp"

namespace {

// While armed on a thread, the allocation that brings the count to zero fails
// with std::bad_alloc, once. The replaced operators below serve the whole test
// binary; unarmed they only allocate. Under AddressSanitizer its own operators
// stay, so that every other test keeps their checks, and these tests skip.
thread_local long long allocations_until_failure = -1;

}  // namespace

#if !defined(__SANITIZE_ADDRESS__)
// Not inlined: GCC takes an inlined free() of this new's memory for a
// mismatched deallocation.
[[gnu::noinline]] void* operator new(std::size_t size) {
    long long& countdown = allocations_until_failure;
    if (countdown >= 0 && countdown-- == 0) throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept { std::free(memory); }
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif

namespace vexa {
namespace {

using testing_support::numbered;

// Runs `operation` on copies of `before` with its first, second, ...
// allocation failing until it runs through; after every failure the copy must
// be identical to `before`, and the run through must give what an unarmed run
// gives.
void expect_all_or_nothing(const Expression& before, const std::function<void(Expression&)>& operation) {
    Expression expected = before;
    operation(expected);
    for (int failures = 0;; ++failures) {
        Expression e = before;
        bool failed = false;
        allocations_until_failure = failures;
        try {
            operation(e);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocations_until_failure = -1;
        if (!failed) {
            EXPECT_TRUE(e.identical(expected)) << e.debug() << "\n" << expected.debug();
            return;
        }
        EXPECT_TRUE(e.identical(before)) << "allocation " << failures << " failed:\n" << e.debug();
        if (failures > 10000) {
            ADD_FAILURE() << "no end to the allocations";
            return;
        }
    }
}

class InPlaceFailure : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "the allocation-failure hooks are not built under AddressSanitizer";
#endif
        for (int i = 0; i < 1200; ++i) vars.push_back(env.insert(numbered("v", i), Vtype::Real));
    }

    // Linear terms on `ids` (coefficient id + 1), a pair and a triple per
    // step of `stride` among them, and an offset.
    Expression built(const std::vector<int>& ids, int stride) const {
        Expression e(env, 0.5);
        for (int id : ids) add_assign(e, vars[static_cast<std::size_t>(id)] * static_cast<double>(id + 1));
        for (std::size_t k = 0; k + 2 < ids.size(); k += static_cast<std::size_t>(stride)) {
            const VarRef& a = vars[static_cast<std::size_t>(ids[k])];
            const VarRef& b = vars[static_cast<std::size_t>(ids[k + 1])];
            const VarRef& c = vars[static_cast<std::size_t>(ids[k + 2])];
            add_assign(e, a * b * 2.0);
            add_assign(e, a * b * c * 3.0);
        }
        return e;
    }
    static std::vector<int> range(int first, int last, int step) {
        std::vector<int> ids;
        for (int id = first; id < last; id += step) ids.push_back(id);
        return ids;
    }

    ArcEnv env = ArcEnv::make_default();
    std::vector<VarRef> vars;
};

TEST_F(InPlaceFailure, SumsAndDifferencesOfExpressions) {
    // Linear terms on the even ids fill chunks of the stores: 600 leave room
    // in the last one, 512 none.
    const std::vector<Expression> receivers = {built(range(0, 1200, 2), 4), built(range(0, 1024, 2), 4)};
    const std::vector<Expression> operands = {
        built({1, 3, 5}, 1),             // a few new keys inside a full chunk
        built({0, 2, 4, 6}, 1),          // held keys only
        built({1001, 1003, 1030}, 1),    // new keys in the last chunk and past it
        built(range(1024, 1200, 1), 7),  // past the last key, or among the last ones
        built(range(1, 1200, 2), 3),     // as many terms as the receiver: one merge pass
        Expression(env, 2.0),            // an offset alone
    };
    for (const Expression& e : receivers) {
        for (const Expression& r : operands) {
            expect_all_or_nothing(e, [&](Expression& x) { add_assign(x, r); });
            expect_all_or_nothing(e, [&](Expression& x) { sub_assign(x, r); });
            expect_all_or_nothing(e, [&](Expression& x) { add_assign(x, Expression(r)); });
            expect_all_or_nothing(e, [&](Expression& x) { sub_assign(x, Expression(r)); });
        }
    }
}

TEST_F(InPlaceFailure, StoresTheReceiverLacks) {
    const Expression linear_only = built(range(0, 40, 2), 1000);
    const Expression small = vars[1] * 2.0 + 1.0;
    const Expression higher = built({1, 3, 5, 7, 9}, 1);
    for (const Expression* e : {&linear_only, &small})
        for (const Expression* r : {&higher, &small, &linear_only}) {
            expect_all_or_nothing(*e, [&](Expression& x) { add_assign(x, *r); });
            expect_all_or_nothing(*e, [&](Expression& x) { sub_assign(x, *r); });
        }
    // The receiver itself as the operand.
    expect_all_or_nothing(higher, [](Expression& x) { add_assign(x, x); });
}

TEST_F(InPlaceFailure, VariablesProductsAndPowers) {
    const Expression e = built(range(0, 1200, 2), 4);
    for (int id : {1, 511, 1199, 0}) {
        const VarRef& v = vars[static_cast<std::size_t>(id)];
        expect_all_or_nothing(e, [&](Expression& x) { add_assign(x, v); });
        expect_all_or_nothing(e, [&](Expression& x) { sub_assign(x, v); });
    }
    const Expression small = built({0, 1, 2, 3}, 1);
    expect_all_or_nothing(small, [&](Expression& x) { mul_assign(x, built({4, 5}, 1)); });
    expect_all_or_nothing(small, [&](Expression& x) { mul_assign(x, vars[7]); });
    expect_all_or_nothing(small, [](Expression& x) { mul_assign(x, 3.0); });
    expect_all_or_nothing(small, [](Expression& x) { pow_assign(x, 3); });
}

// Substituting many variables of a model: whichever allocation fails, the
// objective, the constraint and the environment stay as they were.
TEST_F(InPlaceFailure, ModelSubstitution) {
    Model model(std::string("m"), Sense::Min, env);
    model.set_objective(built(range(0, 40, 1), 3));
    model.constraints_mut().add_constraint(Constraint(built(range(0, 20, 2), 2), Comparator::Le, 3.0, "k"));
    auto state = [](const Model& m) {
        std::string text = format_expression(m.objective());
        text += " | ";
        text += format_expression(m.constraints().get("k").lhs());
        text += " | ";
        append_decimal(text, m.environment().read()->size());
        return text;
    };
    auto substituted = [&](Model& copy) {
        Replacements replacements;
        replacements.add(vars[1].id(), (vars[100] * 2.0 + 1.0).deep_clone(copy.environment()));
        replacements.add(vars[4].id(), (vars[101] * vars[102] * -1.0).deep_clone(copy.environment()));
        return replacements;
    };
    const std::string before = state(model);
    Model reference = model.deep_clone();
    reference.substitute(substituted(reference));
    const std::string expected = state(reference);
    ASSERT_NE(expected, before);
    for (int failures = 0;; ++failures) {
        Model copy = model.deep_clone();
        const Replacements replacements = substituted(copy);
        bool failed = false;
        allocations_until_failure = failures;
        try {
            copy.substitute(replacements);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        allocations_until_failure = -1;
        if (!failed) {
            EXPECT_EQ(state(copy), expected);
            return;
        }
        EXPECT_EQ(state(copy), before) << "allocation " << failures << " failed";
        if (failures > 10000) {
            ADD_FAILURE() << "no end to the allocations";
            return;
        }
    }
}

}  // namespace
}  // namespace vexa
