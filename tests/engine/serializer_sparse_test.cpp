#include <gtest/gtest.h>

#include "engine/hashing/siphash.hpp"
#include "engine/serializer/encodables.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_hash.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/unwind/decimal.hpp"
#include "tests/engine/serializer_support.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::ExpressionForm;
using ser::RecordKind;
using ser::Version;
using testing::fault_text;
using testing::hex;
using testing::to_hex;

// n integer variables, the objective their sum, and n constraints of
// `terms` terms each over ids spread across the whole range.
Model spread_model(std::size_t n, std::size_t terms) {
    Model m(std::string("spread"), Sense::Min);
    std::string name;
    for (std::size_t i = 0; i < n; ++i) {
        name.assign(1, 'x');
        append_decimal(name, i);
        m.add_var(name, Vtype::Integer);
    }
    Expression objective(m.environment(), 0.5);
    for (std::size_t i = 0; i < n; ++i) objective.linear_mut().add(static_cast<VarId>(i), 1.0);
    m.set_objective(std::move(objective));
    for (std::size_t k = 0; k < n; ++k) {
        Expression lhs(m.environment());
        for (std::size_t t = 0; t < terms; ++t)
            lhs.linear_mut().add(static_cast<VarId>((k * 7 + t * 97) % n), static_cast<double>(t + 1));
        if (k % 5 == 0) lhs.ensure_quadratic().add(static_cast<VarId>(k), static_cast<VarId>((k * 3) % n), 2.0);
        name.assign(1, 'c');
        append_decimal(name, k);
        m.constraints_mut().add_constraint(Constraint(std::move(lhs), Comparator::Le, 4.0, name));
    }
    return m;
}

std::optional<Version> version_of(const Bytes& stored) { return ser::open_in_place(stored).version; }

TEST(SerializerSparse, TheThresholdRule) {
    const std::uint64_t small = ser::SMALL_RECORDS;
    const struct {
        std::uint64_t specified, sparse;
        ExpressionForm form;
    } cases[] = {
        {small, 1, ExpressionForm::Specified},  // small whatever the ratio
        {small + 1, 1, ExpressionForm::Sparse},
        {4 * small, small, ExpressionForm::Specified},  // at most four times
        {4 * small + 1, small, ExpressionForm::Sparse},
        {0, 3, ExpressionForm::Specified},
    };
    for (const auto& c : cases) EXPECT_EQ(ser::choose_form(c.specified, c.sparse), c.form) << c.specified;
}

// The record as a model or an envelope gets it: sized, then written through
// WireWriter at that size.
Bytes written_record(const Expression& e, RecordKind kind, ExpressionForm form) {
    ser::ExpressionRecords records(kind);
    const ser::ExpressionRecords::Sizes sizes = records.sizes(e);
    ser::WireWriter w(form == ExpressionForm::Sparse ? sizes.sparse : sizes.specified);
    records.write(w, e, form, sizes.num_vars);
    return w.finish();
}

// The writer and SerExpression::emit, which tests use to write records they
// change by hand, lay out the same record byte for byte, in every kind and
// form, at the sizes that `sizes` finds; the sparse record reads back as the
// specified one.
TEST(SerializerSparse, TheWriterAndSerExpressionWriteTheSameBytes) {
    const ArcEnv env = ArcEnv::make_default();
    const VarRef a = env.insert("a", Vtype::Binary);
    env.invert(a);
    std::string name;
    for (std::size_t i = 2; i <= 900; ++i) {
        name.assign(1, 'v');
        append_decimal(name, i);
        env.insert(name, Vtype::Binary);
    }
    std::vector<Expression> cases;
    cases.emplace_back(env);
    cases.emplace_back(env, 1.5);
    Expression linear(env, -2.0);
    linear.linear_mut().add(1, 1.0);
    linear.linear_mut().add(700, 2.0);
    linear.linear_mut().at(3) = 0.0;  // a zero entry is kept
    cases.push_back(linear);
    Expression quadratic(env);
    quadratic.ensure_quadratic().add(0, 900, 3.0);
    quadratic.ensure_quadratic().add(2, 5, 1.0);
    quadratic.ensure_quadratic().at(4, 6) = 0.0;  // a row of zero biases only
    quadratic.linear_mut().add(2, 1.0);
    cases.push_back(quadratic);
    Expression higher(env, 1.0);
    const VarId ids[] = {1, 40, 3};
    higher.higher_order_mut().emplace(HigherOrder::with_capacity(1)).add(ids, 4.0);
    higher.linear_mut().add(5, -1.0);
    cases.push_back(higher);
    // Every field of both forms.
    Expression every(env, 0.25);
    every.linear_mut().add(7, 2.0);
    every.linear_mut().add(300, -1.0);
    every.ensure_quadratic().add(7, 8, 1.5);
    every.ensure_quadratic().add(7, 200, -2.0);
    every.ensure_quadratic().at(9, 10) = 0.0;
    every.ensure_quadratic().add(150, 10, 0.5);
    every.higher_order_mut().emplace(HigherOrder::with_capacity(1)).add(ids, 4.0);
    cases.push_back(every);
    Expression present_but_empty(env);
    present_but_empty.ensure_quadratic();
    cases.push_back(present_but_empty);

    for (const Expression& e : cases) {
        for (RecordKind kind : {RecordKind::Stored, RecordKind::Hash}) {
            for (ExpressionForm form : {ExpressionForm::Specified, ExpressionForm::Sparse}) {
                const Bytes bytes = written_record(e, kind, form);
                ser::ExpressionRecords records(kind);
                EXPECT_EQ(to_hex(bytes), to_hex(ser::encode(records.record(e, form))))
                    << e.debug() << (kind == RecordKind::Hash ? " hash" : " stored")
                    << (form == ExpressionForm::Sparse ? " sparse" : " specified");
            }
        }
        // The sparse record reads back as the layout-0 record does (zero
        // biases and rows left out alike).
        EXPECT_TRUE(ser::decode_expression(written_record(e, RecordKind::Stored, ExpressionForm::Sparse), env,
                                           ser::ExpressionLayout::V1)
                        .eq(ser::decode_expression(ser::encode_expression(e), env, ser::ExpressionLayout::V0)))
            << e.debug();
    }
}

TEST(SerializerSparse, LargeModelsAreStoredSparselyUnderVersionTwo) {
    const Model m = spread_model(1500, 3);
    const Bytes plain = ser::encode_versioned(m, false, std::nullopt);
    EXPECT_EQ(version_of(plain), Version::V2);
    EXPECT_EQ(to_hex(plain).substr(0, 2), "08");
    // Linear in the terms: far below the 9 bytes per id of each layout-0 record.
    EXPECT_LT(plain.size(), 100u * 1500);
    for (bool compress : {false, true}) {
        const Bytes stored = ser::encode_versioned(m, compress, std::nullopt);
        EXPECT_EQ(version_of(stored), Version::V2);
        const Model back = ser::load_model(stored);
        EXPECT_TRUE(back.equal_contents(m));
        EXPECT_TRUE(m.equal_contents(back));
        EXPECT_EQ(back.constraints().entries()[7].key, "c7");
        // The same model gives the same bytes, also from a copy.
        EXPECT_EQ(to_hex(ser::encode_versioned(m.deep_clone(), compress, std::nullopt)), to_hex(stored));
        EXPECT_EQ(to_hex(ser::encode_versioned(back, compress, std::nullopt)), to_hex(stored));
    }
    // Readers that know versions 0 and 1 only refuse it, as every reader of
    // the other object types does.
    EXPECT_EQ(fault_text([&] { ser::load_environment(plain); }), "unkown version");
    EXPECT_EQ(fault_text([&] { ser::load_expression(plain, m.environment()); }), "unkown version");
    EXPECT_EQ(fault_text([&] { ser::load_solution(plain); }), "unkown version");

    // The collection alone follows the same rule.
    const Bytes collection = ser::encode_versioned(m.constraints(), true, std::nullopt);
    EXPECT_EQ(version_of(collection), Version::V2);
    EXPECT_TRUE(ser::load_collection(collection, m.environment()).eq(m.constraints()));

    // A small model keeps version 0 and its layout-0 records.
    const Model small = spread_model(40, 3);
    EXPECT_EQ(version_of(ser::encode_versioned(small, false, std::nullopt)), Version::V0);
    EXPECT_TRUE(ser::load_model(ser::encode_versioned(small, true, 1)).equal_contents(small));
}

TEST(SerializerSparse, LargeModelsHashTheSparseRecord) {
    const Model m = spread_model(1500, 3);
    const Bytes record = ser::build_hash_model(m);
    EXPECT_LT(record.size(), 100u * 1500);
    // The streamed hash is that of the length-prefixed record.
    SipHasher13 hasher(0, 0);
    hasher.write_u64(record.size());
    hasher.write(record);
    const std::uint64_t hash = ser::hash_model(m);
    EXPECT_EQ(hash, hasher.finish());
    EXPECT_EQ(ser::hash_model(m.deep_clone()), hash);
    EXPECT_EQ(ser::hash_model(spread_model(1500, 3)), hash);
    EXPECT_EQ(ser::hash_model(ser::load_model(ser::encode_versioned(m, true, std::nullopt))), hash);
    Model changed = m.deep_clone();
    changed.objective_mut().linear_mut().add(1499, 1.0);
    EXPECT_NE(ser::hash_model(changed), hash);
}

TEST(SerializerSparse, AStandaloneExpressionTakesLayoutOne) {
    // Two terms far apart: the dense record would hold every id between them.
    const ArcEnv env = ArcEnv::make_default();
    for (int i = 0; i <= 300000; ++i) env.insert(testing_support::numbered("v", i), Vtype::Binary);
    Expression far(env, 1.0);
    far.linear_mut().add(0, 2.0);
    far.linear_mut().add(300000, 3.0);
    const Bytes stored = ser::encode_versioned(far, false, std::nullopt);
    EXPECT_EQ(version_of(stored), Version::V1);
    EXPECT_LT(stored.size(), 64u);
    for (bool compress : {false, true}) {
        const Expression back = ser::load_expression(ser::encode_versioned(far, compress, std::nullopt), env);
        EXPECT_EQ(back.offset(), 1.0);
        EXPECT_EQ(back.linear().size(), 2u);
        EXPECT_EQ(back.linear().get(300000), 3.0);
        EXPECT_EQ(back.linear().get(0), 2.0);
    }
    // Below the threshold: version 0, the layout-0 record.
    Expression near(env, 1.0);
    near.linear_mut().add(1000, 3.0);
    EXPECT_EQ(version_of(ser::encode_versioned(near, false, std::nullopt)), Version::V0);
}

void append_varint(Bytes& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// A length-delimited field with a one-byte key.
void append_field(Bytes& out, std::uint8_t key, const Bytes& contents) {
    out.push_back(key);
    append_varint(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
}

// Ids are 32-bit: a nested record of version 2 that holds a wider one is
// refused naming it, never read as the id of its low bits.
TEST(SerializerSparse, VersionTwoRefusesIdsPastThirtyTwoBits) {
    const ArcEnv env = ArcEnv::make_default();
    for (int i = 0; i < 8; ++i) env.insert(testing_support::numbered("v", i), Vtype::Binary);
    const Bytes one = hex("00 00 00 00 00 00 F0 3F");
    // A sparse expression record whose ids are `linear`, `row`, `column` and
    // `term` (a quadratic pair and a cubic term over ids 1 and 2); the first
    // wide id in the order of the fields is named.
    auto record = [&](std::uint64_t linear, std::uint64_t row, std::uint64_t column, std::uint64_t term) {
        Bytes r;
        append_field(r, 0x22, one);
        r.insert(r.end(), {0x28, 0x01});
        Bytes ids;
        append_varint(ids, row);
        append_field(r, 0x32, ids);
        ids.clear();
        append_varint(ids, column);
        append_field(r, 0x3A, ids);
        append_field(r, 0x42, one);
        append_field(r, 0x4A, hex("01"));
        r.insert(r.end(), {0x50, 0x01});
        append_field(r, 0x5A, one);
        ids = hex("01 02");
        append_varint(ids, term);
        append_field(r, 0x62, ids);
        append_field(r, 0x6A, hex("03"));
        ids.clear();
        append_varint(ids, linear);
        append_field(r, 0x72, ids);
        r.insert(r.end(), {0x98, 0x01, 0x01});
        return r;
    };
    // Stored bytes of version 2, uncompressed.
    auto stored = [](const Bytes& payload) {
        Bytes inner;
        append_field(inner, 0x12, payload);
        Bytes out = {0x08, 0x02};
        append_field(out, 0x12, inner);
        return out;
    };
    auto collection = [&](const Bytes& lhs) {
        Bytes c;
        append_field(c, 0x0A, lhs);
        append_field(c, 0x12, Bytes(8, 0));
        append_field(c, 0x1A, hex("00"));
        append_field(c, 0x22, hex("63"));
        return c;
    };
    auto model = [&](const Bytes& objective) {
        Bytes m;
        append_field(m, 0x0A, objective);
        append_field(m, 0x1A, ser::encode_environment(*env.read()));
        append_field(m, 0x2A, hex("4D 69 6E 69 6D 69 7A 65"));  // "Minimize"
        return m;
    };
    const std::uint64_t wide = (std::uint64_t{1} << 32) + 7;
    const std::uint64_t top = std::uint64_t{1} << 40;
    const struct {
        std::uint64_t linear, row, column, term, named;
    } cases[] = {
        {wide, 2, 3, 4, wide}, {2, wide, 3, 4, wide}, {2, 3, top, 4, top}, {2, 3, 4, top, top}, {top, 3, 4, wide, wide},
    };
    for (const auto& c : cases) {
        const Bytes lhs = record(c.linear, c.row, c.column, c.term);
        const std::string refusal =
            "decoding failed: SerExpression: variable id " + decimal(c.named) + " is not in the environment";
        EXPECT_EQ(testing::error_text([&] { ser::load_collection(stored(collection(lhs)), env); }), refusal);
        EXPECT_EQ(testing::error_text([&] { ser::load_model(stored(model(lhs))); }), refusal);
        // Layout 1 read on its own keeps the low 32 bits of every uint32.
        EXPECT_EQ(testing::error_text([&] { ser::decode_expression(lhs, env, ser::ExpressionLayout::V1); }),
                  "no error");
    }
    // Ids that fit read back.
    const ConstraintCollection back = ser::load_collection(stored(collection(record(2, 3, 4, 5))), env);
    const Expression& lhs = back.entries()[0].constraint.lhs();
    EXPECT_EQ(lhs.linear(2), 1.0);
    EXPECT_EQ(lhs.quadratic(3, 4), 1.0);
    const VarId term[] = {1, 2, 5};
    EXPECT_EQ(lhs.higher_order(term), 1.0);
}

}  // namespace
}  // namespace vexa
