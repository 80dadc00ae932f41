#include <gtest/gtest.h>

#include "engine/hashing/siphash.hpp"
#include "engine/serializer/encodables.hpp"
#include "engine/serializer/model_hash.hpp"
#include "tests/engine/serializer_support.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using testing_support::numbered;

// Every kind of term a record handles, in one objective and a few left
// sides: a zero linear entry, an inverted binary, a square, a row of zero
// biases, a row left without neighbours by `clean`, a higher-order term, a present but
// empty quadratic store and an empty left side. With `spread` variables
// more, and as many constraints of three terms over them (some with the
// inverted binary), the nested records take the sparse form.
Model every_kind_of_term(std::size_t spread) {
    Model m(std::string("kinds"), Sense::Max);
    const VarRef a = m.add_var("a", Vtype::Binary);
    const VarRef not_a = m.environment().invert(a);
    const VarRef s = m.add_var("s", Vtype::Spin);
    const VarRef k = m.add_var("k", Vtype::Integer, LazyBounds{Bound::bounded(-3), Bound::bounded(7)});
    const VarRef r = m.add_var("r", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::bounded(2.5)});
    for (std::size_t i = 0; i < spread; ++i) m.add_var(numbered("x", i), Vtype::Integer);
    const VarId last = m.environment().read()->next_idx() - 1;

    Expression objective(m.environment(), -1.25);
    objective.linear_mut().add(a.id(), 2.0);
    objective.linear_mut().add(not_a.id(), -3.0);
    objective.linear_mut().at(r.id()) = 0.0;
    objective.linear_mut().add(last, 0.5);
    Quadratic& q = objective.ensure_quadratic();
    q.add(k.id(), k.id(), 1.5);
    q.add(s.id(), r.id(), -2.0);
    q.add(a.id(), last, 4.0);
    q.at(not_a.id(), k.id()) = 0.0;
    q.add(r.id(), last, 1.0);
    const VarId triple[] = {k.id(), a.id(), r.id()};
    objective.ensure_higher_order().add(triple, 6.0);
    m.set_objective(std::move(objective));

    Expression empty_rows(m.environment(), 2.0);
    empty_rows.ensure_quadratic().at(a.id(), s.id()) = 0.0;
    empty_rows.ensure_quadratic().clean();
    empty_rows.linear_mut().add(k.id(), 1.0);
    empty_rows.linear_mut().add(not_a.id(), 1.0);
    m.constraints_mut().add_constraint(Constraint(std::move(empty_rows), Comparator::Le, 3.0, std::string("rows")));
    m.constraints_mut().add_constraint(
        Constraint(Expression(m.environment()), Comparator::Eq, 0.0, std::string("empty")));
    Expression higher(m.environment());
    const VarId pair[] = {s.id(), last};
    higher.ensure_higher_order().add(pair, -1.0);
    higher.ensure_quadratic();
    m.constraints_mut().add_constraint(Constraint(std::move(higher), Comparator::Ge, -4.0, std::string("higher")));

    const VarId first = r.id() + 1;
    for (std::size_t c = 0; c < spread; ++c) {
        Expression lhs(m.environment());
        for (std::size_t t = 0; t < 3; ++t)
            lhs.linear_mut().add(first + static_cast<VarId>((c * 7 + t * 97) % spread), static_cast<double>(t) - 1.0);
        if (c % 4 == 0) lhs.ensure_quadratic().add(first + static_cast<VarId>(c), k.id(), 0.25);
        if (c % 997 == 0) lhs.linear_mut().add(not_a.id(), -0.5);
        m.constraints_mut().add_constraint(Constraint(std::move(lhs), Comparator::Le, 1.0, numbered("c", c)));
    }
    return m;
}

// A dense quadratic objective of more than a mebibyte: the records stay in
// the specified form past the small-record limit.
Model large_dense() {
    Model m(std::string("dense"), Sense::Min);
    for (int i = 0; i < 700; ++i) m.add_var(numbered("b", i), Vtype::Binary);
    Expression objective(m.environment(), 0.5);
    for (VarId i = 0; i < 700; ++i) {
        objective.linear_mut().add(i, static_cast<double>(i % 5));
        for (VarId j = i; j < 700; j += 1 + (i + j) % 3)
            objective.ensure_quadratic().add(i, j, static_cast<double>((i * j) % 11) - 5.0);
    }
    m.set_objective(std::move(objective));
    return m;
}

struct Pinned {
    std::size_t size;
    std::uint64_t digest;
    bool operator==(const Pinned&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Pinned& p) {
    return out << "{" << p.size << ", " << p.digest << "ULL}";
}

Pinned pin(const Bytes& bytes) { return {bytes.size(), siphash13(ser::text_of(bytes))}; }

// The bytes and hashes of both record forms, taken from the writer that
// built the nested records whole before sizing them: any change to how the
// records are sized or written must keep them.
TEST(SerializerFormBytes, StoredBytesAndHashesOfBothForms) {
    const struct Case {
        const char* name;
        Model model;
        Pinned plain, compressed, collection, objective;
        std::uint64_t hash;
    } cases[] = {
        {"specified",
         every_kind_of_term(3),
         {743, 17045151996890610039ULL},
         {368, 1371550622421281546ULL},
         {430, 12909842103388192050ULL},
         {167, 15350627872858328155ULL},
         5357601359954409579ULL},
        {"sparse",
         every_kind_of_term(120000),
         {9175627, 4501263645966179547ULL},
         {964946, 5809582449127818169ULL},
         {6662981, 15139678452297243482ULL},
         {142, 15615339060358760758ULL},
         16629305190915112307ULL},
        {"large specified",
         large_dense(),
         {1260150, 13287834550837843644ULL},
         {39624, 16333170112475944887ULL},
         {0, 15130871412783076140ULL},
         {1254754, 15772302142243075753ULL},
         12590680595001290533ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pin(ser::encode_versioned(c.model, false, std::nullopt)), c.plain);
        EXPECT_EQ(pin(ser::encode_versioned(c.model, true, std::nullopt)), c.compressed);
        EXPECT_EQ(pin(ser::encode_versioned(c.model.constraints(), false, std::nullopt)), c.collection);
        EXPECT_EQ(pin(ser::encode_versioned(c.model.objective(), false, std::nullopt)), c.objective);
        EXPECT_EQ(ser::hash_model(c.model), c.hash);
    }
}

}  // namespace
}  // namespace vexa
