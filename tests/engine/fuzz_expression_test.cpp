// Random expressions over variables of every type, built with the whole
// operator algebra (sums, differences, products, powers, negation, numbers,
// in-place forms), substitution and separation, each paired with its values
// on a few random valid samples (Binary 0/1, Spin -1/1, the inverted partners
// 1 - x) computed from its operands' values with plain doubles. The engine's
// value on each sample must equal that, within rounding of the magnitudes
// that went into it (the numbers are small multiples of 1/2, so it is mostly
// exact); the checks on each expression are the fuzz driver's
// (tests/fuzz/expression_check.hpp). Failed operations (other environment,
// removed variable) must leave their receiver as it was.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/evaluate.hpp"
#include "engine/core/ops.hpp"
#include "engine/core/separate.hpp"
#include "engine/core/substitute.hpp"
#include "engine/error/error.hpp"
#include "engine/io/expression_text.hpp"
#include "tests/engine/fuzz_scale.hpp"
#include "tests/fuzz/expression_check.hpp"

namespace vexa {
namespace {

using fuzz::magnitude;
using fuzz::num;
using fuzz::Problem;
using fuzz::Sample;
using fuzz::terms;
using fuzz::Val;

// An expression's value on each of the fixed samples of a run.
using Values = std::vector<Val>;

struct Node {
    Expression e;
    Values f;
};

// Past these sizes (a huge or tiny bias, a high degree) the values would
// need more than the 53 bits of a double and stop being exact.
bool too_big(const Expression& e) {
    bool big = terms(e) > 48 || e.degree() > 6 || std::abs(e.offset()) > 0x1p20;
    e.for_each_item([&big](std::span<const VarId>, double bias) {
        big = big || std::abs(bias) > 0x1p20 || std::abs(bias) < 1 / 0x1p20;
    });
    return big;
}

class ExprFuzz {
public:
    explicit ExprFuzz(std::uint64_t seed) : random_(seed) {
        for (const char* name : {"b0", "b1", "b2"}) vars_.push_back(env_.insert(name, Vtype::Binary));
        for (const char* name : {"s0", "s1"}) vars_.push_back(env_.insert(name, Vtype::Spin));
        for (const char* name : {"i0", "i1"}) vars_.push_back(env_.insert(name, Vtype::Integer));
        for (const char* name : {"r0", "r1"}) vars_.push_back(env_.insert(name, Vtype::Real));
        vars_.push_back(~vars_[0]);
        vars_.push_back(~vars_[1]);
        // A variable that is gone, and one of another environment.
        gone_.emplace(env_.insert("gone", Vtype::Real));
        env_.remove(*gone_);
        foreign_.emplace(other_env_.insert("b0", Vtype::Binary));
        for (int k = 0; k < 4; ++k) samples_.push_back(sample());
    }

    void run(int steps) {
        std::vector<Node> pool;
        for (int k = 0; k < 4; ++k) pool.push_back(leaf());
        for (int step = 0; step < steps; ++step) {
            Node node = combine(pool);
            if (too_big(node.e)) node = leaf();
            verify(node);
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "step " << step << ": " << node.e.debug();
                return;
            }
            pool[random_() % pool.size()] = std::move(node);
        }
    }

private:
    // fn(k) for every sample k.
    template <class Fn>
    Values values(Fn&& fn) const {
        Values v(samples_.size());
        for (std::size_t k = 0; k < v.size(); ++k) v[k] = fn(k);
        return v;
    }
    Values of_var(VarId id) const {
        return values([&](std::size_t k) { return num(samples_[k][id]); });
    }
    Values constant(double c) const {
        return values([c](std::size_t) { return num(c); });
    }

    double number() {
        switch (random_() % 10) {
        case 0: return 0.0;
        case 1: return -0.0;
        default: return (static_cast<int>(random_() % 9) - 4) * 0.5;
        }
    }
    const VarRef& var() { return vars_[random_() % vars_.size()]; }

    Node leaf() {
        if (random_() % 3 == 0) {
            const double c = number();
            return {Expression(env_, c), constant(c)};
        }
        const VarRef v = var();
        return {Expression::from_var(v), of_var(v.id())};
    }

    // One operand of each kind, with its values.
    struct Operand {
        enum Kind { Expr, Var, Num } kind;
        Expression e;
        std::optional<VarRef> v;
        double n = 0.0;
        Values f;
    };
    Operand operand(const std::vector<Node>& pool) {
        switch (random_() % 3) {
        case 0: {
            const Node& node = pool[random_() % pool.size()];
            return {Operand::Expr, node.e, std::nullopt, 0.0, node.f};
        }
        case 1: {
            const VarRef v = var();
            return {Operand::Var, Expression(env_), v, 0.0, of_var(v.id())};
        }
        default: {
            const double c = number();
            return {Operand::Num, Expression(env_), std::nullopt, c, constant(c)};
        }
        }
    }

    // a (op) b for the operand kinds.
    Expression apply(char op, const Operand& a, const Operand& b) {
        using K = Operand::Kind;
        auto bin = [op](const auto& x, const auto& y) -> Expression {
            switch (op) {
            case '+': return x + y;
            case '-': return x - y;
            default: return x * y;
            }
        };
        if (a.kind == K::Expr && b.kind == K::Expr) return bin(a.e, b.e);
        if (a.kind == K::Expr && b.kind == K::Var) return bin(a.e, *b.v);
        if (a.kind == K::Expr && b.kind == K::Num) return bin(a.e, b.n);
        if (a.kind == K::Var && b.kind == K::Expr) return bin(*a.v, b.e);
        if (a.kind == K::Var && b.kind == K::Var) return bin(*a.v, *b.v);
        if (a.kind == K::Var && b.kind == K::Num) return bin(*a.v, b.n);
        if (a.kind == K::Num && b.kind == K::Expr) return bin(a.n, b.e);
        if (a.kind == K::Num && b.kind == K::Var) {
            // No number-first forms for variables beyond the product.
            if (op == '*') return a.n * *b.v;
            if (op == '+') return *b.v + a.n;
            return -(*b.v) + a.n;
        }
        return Expression(env_, op == '+' ? a.n + b.n : op == '-' ? a.n - b.n : a.n * b.n);
    }

    // The values of a op b from theirs.
    Values combined(char op, const Values& a, const Values& b) const {
        return values([&](std::size_t k) { return op == '+' ? a[k] + b[k] : op == '-' ? a[k] - b[k] : a[k] * b[k]; });
    }

    Node combine(const std::vector<Node>& pool) {
        const Node& base = pool[random_() % pool.size()];
        static const char ops[] = {'+', '-', '*'};
        switch (random_() % 12) {
        case 0:
        case 1:
        case 2:
        case 3: {
            const char op = ops[random_() % 3];
            Operand a = operand(pool), b = operand(pool);
            if (op == '*' && terms(a.e) * terms(b.e) > 200) return leaf();
            return {apply(op, a, b), combined(op, a.f, b.f)};
        }
        case 4:
        case 5: {
            // In place, with an expression, a variable or a number.
            Expression e = base.e;
            Operand b = operand(pool);
            if (terms(e) * std::max<std::size_t>(1, terms(b.e)) > 200) return leaf();
            const char op = ops[random_() % 3];
            auto inplace = [&](auto&& value) {
                if (op == '+') add_assign(e, value);
                if (op == '-') sub_assign(e, value);
                if (op == '*') mul_assign(e, value);
            };
            if (b.kind == Operand::Expr) inplace(b.e);
            if (b.kind == Operand::Var) inplace(*b.v);
            if (b.kind == Operand::Num) inplace(b.n);
            return {std::move(e), combined(op, base.f, b.f)};
        }
        case 6: {
            // Powers of expressions (in place or not) and of variables.
            if (random_() % 3 == 0) {
                const VarRef v = var();
                const std::uint64_t m = random_() % 7;
                const Values x = of_var(v.id());
                return {pow(v, m), values([&](std::size_t k) {
                            Val p = num(1.0);
                            for (std::uint64_t i = 0; i < m; ++i) p = p * x[k];
                            return p;
                        })};
            }
            const std::uint64_t n = random_() % 4;
            if (terms(base.e) > 6 && n > 1) return leaf();
            const Values f = values([&](std::size_t k) {
                Val r = num(1.0);
                for (std::uint64_t i = 0; i < n; ++i) r = r * base.f[k];
                return r;
            });
            if (random_() % 2) return {pow(base.e, n), f};
            Expression e = base.e;
            pow_assign(e, n);
            return {std::move(e), f};
        }
        case 7: {
            if (random_() % 2) return {-base.e, values([&](std::size_t k) { return -base.f[k]; })};
            const VarRef v = var();
            const Values x = of_var(v.id());
            return {-v, values([&](std::size_t k) { return -x[k]; })};
        }
        case 8:
        case 9: {
            // Substitution: the value is that of the expression as stored,
            // with the target's slot holding the replacement's value.
            const VarRef target = var();
            const Node& with = pool[random_() % pool.size()];
            if (terms(base.e) * std::max<std::size_t>(1, terms(with.e)) > 100) return leaf();
            const Values f = values([&](std::size_t k) {
                Sample changed = samples_[k];
                changed[target.id()] = with.f[k].v;
                return Val{evaluate_sample_quick(base.e, changed),
                           magnitude(base.e, samples_[k], target.id(), with.f[k].m)};
            });
            return {substitute(base.e, target, with.e), f};
        }
        case 10: {
            // Separation: both parts sum to the expression; each term lands
            // on the side its variables say.
            std::vector<VarRef> listed;
            for (auto n = random_() % 3; n > 0; --n) listed.push_back(var());
            auto [involving, rest] = separate(base.e, listed);
            const Problem problem = fuzz::separation_problem(base.e, listed, involving, rest);
            EXPECT_FALSE(problem) << *problem;
            return {random_() % 2 ? involving + rest : rest + involving, base.f};
        }
        default: {
            // Failures leave the receiver as it was.
            Expression e = base.e;
            const std::string before = e.debug();
            const Expression foreign = Expression::from_var(*foreign_);
            EXPECT_EQ(kind_of([&] { add_assign(e, foreign); }), ErrorKind::DifferentEnvironments);
            EXPECT_EQ(kind_of([&] { mul_assign(e, *foreign_); }), ErrorKind::DifferentEnvironments);
            EXPECT_EQ(kind_of([&] { sub_assign(e, *gone_); }), ErrorKind::VariableNotExisting);
            EXPECT_EQ(kind_of([&] { mul_assign(e, *gone_); }), ErrorKind::VariableNotExisting);
            EXPECT_EQ(kind_of([&] { (void)substitute(e, *gone_, e); }), ErrorKind::VariableNotExisting);
            EXPECT_EQ(kind_of([&] { (void)substitute(e, *foreign_, e); }), ErrorKind::DifferentEnvironments);
            const VarRef listed[] = {var(), *gone_};
            EXPECT_EQ(kind_of([&] { (void)separate(e, listed); }), ErrorKind::VariableNotExisting);
            EXPECT_EQ(e.debug(), before);
            return {std::move(e), base.f};
        }
        }
    }

    Sample sample() {
        Sample s(env_.read()->next_idx(), 0.0);
        for (const VarRef& v : vars_) {
            switch (v.vtype()) {
            case Vtype::Binary: s[v.id()] = static_cast<double>(random_() % 2); break;
            case Vtype::Spin: s[v.id()] = random_() % 2 ? 1.0 : -1.0; break;
            case Vtype::Integer: s[v.id()] = static_cast<double>(static_cast<int>(random_() % 5) - 2); break;
            case Vtype::Real: s[v.id()] = (static_cast<int>(random_() % 7) - 3) * 0.5; break;
            case Vtype::InvertedBinary: break;
            }
        }
        for (const VarRef& v : vars_)
            if (v.vtype() == Vtype::InvertedBinary) s[v.id()] = 1.0 - s[v.inverted()->id()];
        return s;
    }

    void verify(const Node& node) {
        const Problem problem = fuzz::expression_problem(node.e, env_, samples_, node.f);
        EXPECT_FALSE(problem) << *problem;
    }

    std::mt19937_64 random_;
    ArcEnv env_ = ArcEnv::make_default();
    ArcEnv other_env_ = ArcEnv::make_default();
    std::vector<VarRef> vars_;
    std::optional<VarRef> gone_;
    std::optional<VarRef> foreign_;
    std::vector<Sample> samples_;
};

TEST(FuzzExpression, OperationsMatchPlainArithmetic) {
    for (std::uint64_t seed = 1; seed <= 12 * FUZZ_SCALE; ++seed) {
        SCOPED_TRACE(seed);
        ExprFuzz(seed).run(200);
        if (::testing::Test::HasFailure()) return;
    }
}

// Special values must flow through every operation without a fault: the
// results are whatever IEEE arithmetic gives, and evaluation stays defined.
TEST(FuzzExpression, SpecialValuesNeverFault) {
    std::mt19937_64 random(42);
    ArcEnv env = ArcEnv::make_default();
    std::vector<VarRef> vars;
    for (int k = 0; k < 6; ++k) {
        std::string name = "v";
        name += std::to_string(k);
        vars.push_back(env.insert(name, static_cast<Vtype>(k % 5 == 1 ? 0 : k % 5)));
    }
    const double specials[] = {
        std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, 0.0, -0.0, 1e308, -1e-308, 2.0};
    auto num = [&] { return specials[random() % std::size(specials)]; };
    std::vector<Expression> pool(4, Expression(env));
    for (int step = 0; step < 2000 * FUZZ_SCALE; ++step) {
        Expression& a = pool[random() % pool.size()];
        const Expression& b = pool[random() % pool.size()];
        const VarRef& v = vars[random() % vars.size()];
        switch (random() % 9) {
        case 0: a = a + b * num(); break;
        case 1: a = a * v + num(); break;
        case 2: a = b - a * num(); break;
        case 3:
            if (terms(a) * terms(b) < 300) a = a * b;
            break;
        case 4:
            if (terms(a) < 8) a = pow(a, random() % 4);
            break;
        case 5:
            // A term holding the target k times expands the replacement to
            // its k-th power: keep the replacement short.
            if (terms(b) <= 3) a = substitute(a, v, b * num());
            break;
        case 6: a = separate(a, std::span<const VarRef>(&v, 1)).first + num() * v; break;
        case 7: mul_assign(a, num()); break;
        default: a = Expression(env, num()) + v * num(); break;
        }
        if (terms(a) > 60) a = Expression(env);
        std::vector<double> sample(env.read()->next_idx(), 1.0);
        (void)evaluate_sample_quick(a, sample);
        (void)format_expression(a);
        (void)a.debug();
    }
}

}  // namespace
}  // namespace vexa
