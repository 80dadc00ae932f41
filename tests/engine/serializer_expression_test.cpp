/*
 * Checks how an Expression turns into SerExpression records and back, against an environment of
 * three binary variables. Records come in layout 0, layout 1 and a hash form, each checked byte
 * for byte on a worked example. Further cases cover offsets, zero biases, inverted variables,
 * higher-order terms and ids missing from the environment. The decoder reads uneven lists only as
 * far as the shorter one goes, but refuses lists that a row or term would read past, and ids the
 * environment does not hold. Stored bytes are round-tripped through the versioned envelope with
 * and without compression.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/expression_writer.hpp"
#include "tests/engine/serializer_support.hpp"
#include "tests/engine/test_names.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::ExpressionLayout;
using testing::error_text;
using testing::hex;
using testing::to_hex;

// Variables x0, x1, x2 (binary) with ids 0 to 2.
struct SerializerExpression : ::testing::Test {
    ArcEnv env = ArcEnv::make_default();
    void SetUp() override {
        // Inserted in order, so x0, x1 and x2 take ids 0, 1 and 2, which the hex below relies on.
        for (const char* name : {"x0", "x1", "x2"}) env.insert(name, Vtype::Binary);
    }
    // 2*x0 + 3*x0*x1 + 1.5
    Expression example() const {
        Expression e(env, 1.5);
        e.linear_mut().add(0, 2.0);
        e.ensure_quadratic().add(0, 1, 3.0);
        return e;
    }
    Expression decode(const Bytes& bytes, ExpressionLayout layout = ExpressionLayout::V0) const {
        // Every decode goes through this environment, so ids it does not hold are refused.
        return ser::decode_expression(bytes, env, layout);
    }
};

// The nine groups come to 2 + 4 + 9 + 10 + 2 + 3 + 3 + 10 + 3 = 46 bytes, the size checked below.
const char* const EXAMPLE_V0 =
    "08 02 | 12 02 01 01 | 19 00 00 00 00 00 00 F8 3F | 22 08 00 00 00 00 00 00 00 40 | 28 01 | 32 01 00 |"
    "3A 01 01 | 42 08 00 00 00 00 00 00 08 40 | 4A 01 01";

TEST_F(SerializerExpression, TheWorkedExampleInEveryForm) {
    const Expression e = example();
    struct Case {
        Bytes (*build)(const Expression&);
        const char* bytes;
        ExpressionLayout layout;
    };
    const Case cases[] = {
        {ser::encode_expression, EXAMPLE_V0, ExpressionLayout::V0},
        {[](const Expression& x) { return ser::SerExpression::v1(x).encode_to_bytes(); },
         "08 02 | 19 00 00 00 00 00 00 F8 3F | 22 08 00 00 00 00 00 00 00 40 | 28 01 | 32 01 00 | 3A 01 01 |"
         "42 08 00 00 00 00 00 00 08 40 | 4A 01 01 | 72 01 00 | 98 01 01",
         ExpressionLayout::V1},
    };
    for (const Case& c : cases) {
        const Bytes bytes = c.build(e);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes)));
        EXPECT_TRUE(decode(hex(c.bytes), c.layout).eq(e));
    }
    EXPECT_EQ(ser::encode_expression(e).size(), 46u);
    // The hash record differs from the stored one: its linear list carries two values, the second
    // 0.0, and its quadratic size reads 2.
    EXPECT_EQ(to_hex(ser::build_hash_expr(e)),
              to_hex(hex("08 02 | 12 02 01 01 | 19 00 00 00 00 00 00 F8 3F |"
                         "22 10 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 00 | 28 02 | 32 01 00 | 3A 01 01 |"
                         "42 08 00 00 00 00 00 00 08 40 | 4A 01 01")));
    // Layout-0 bytes read the same under layout 1.
    EXPECT_TRUE(decode(hex(EXAMPLE_V0), ExpressionLayout::V1).eq(e));
}

TEST_F(SerializerExpression, AHigherOrderTermAddsItsFieldsOnly) {
    Expression e = example();
    const VarId ids[] = {2, 0, 1};
    e.ensure_higher_order().add(ids, 4.0);
    // The term's ids were given out of order as 2, 0, 1 but come back sorted as 0, 1, 2, with one
    // length of 3.
    const ser::SerExpression r = ser::SerExpression::v0(e);
    EXPECT_EQ(r.num_variables, 3u);
    EXPECT_EQ(r.active, (std::vector<std::uint8_t>{1, 1, 1}));
    EXPECT_EQ(r.ho_size, 1u);
    EXPECT_EQ(r.ho_values, (std::vector<double>{4.0}));
    EXPECT_EQ(r.ho_lens, (std::vector<std::uint32_t>{3}));
    EXPECT_EQ(r.ho_indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_TRUE(decode(r.encode_to_bytes()).eq(e));
}

TEST_F(SerializerExpression, OffsetsAndEmptyExpressions) {
    // An empty expression writes nothing, and no bytes decode to an empty expression.
    EXPECT_TRUE(ser::encode_expression(Expression(env)).empty());
    EXPECT_TRUE(decode({}).eq(Expression(env)));
    EXPECT_EQ(to_hex(ser::encode_expression(Expression(env, 1.5))), "19 00 00 00 00 00 00 f8 3f");
    // An offset of -0.0 is left out like 0.0, while NaN is written and read back as NaN.
    EXPECT_TRUE(ser::encode_expression(Expression(env, -0.0)).empty());
    const Expression nan(env, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(std::isnan(decode(ser::encode_expression(nan)).offset()));
    // The hash record of a constant is its offset alone.
    EXPECT_EQ(to_hex(ser::build_hash_expr(Expression(env, 1.5))), "19 00 00 00 00 00 00 f8 3f");
}

TEST_F(SerializerExpression, ZeroBiasesAndRowsThatCancel) {
    // x0*x1 - x0*x2 + 0*x2 (linear entry of bias 0.0 kept by the store)
    Expression e(env);
    e.linear_mut().at(2) = 0.0;
    e.ensure_quadratic().add(0, 1, 1.0);
    e.ensure_quadratic().add(0, 2, -1.0);
    const ser::SerExpression r = ser::SerExpression::v0(e);
    // The record writes 0.0 for each of the three ids, although only id 2 was set.
    EXPECT_EQ(r.linear, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(r.quad_neighborhoods, (std::vector<std::uint32_t>{1, 2}));
    const Expression back = decode(r.encode_to_bytes());
    EXPECT_TRUE(back.linear().empty());  // a 0.0 bias is not restored
    EXPECT_EQ(back.quadratic(0, 1), 1.0);
    EXPECT_EQ(back.quadratic(0, 2), -1.0);

    // A row whose biases are all zero: counted, not written; the decoded
    // store is present and empty.
    Expression zero_row(env);
    zero_row.ensure_quadratic().at(1, 2) = 0.0;
    const ser::SerExpression z = ser::SerExpression::v0(zero_row);
    // quad_size counts the row even though all its biases are zero, yet the row gets no index
    // entry.
    EXPECT_EQ(z.quad_size, 1u);
    EXPECT_TRUE(z.quad_neighborhood_indices.empty());
    const Expression z_back = decode(z.encode_to_bytes());
    ASSERT_TRUE(z_back.quadratic().has_value());
    EXPECT_FALSE(z_back.quadratic()->has_pairs());
    // The hash record writes that row and flags its ids.
    const ser::SerExpression h = ser::SerExpression::hash_record(zero_row);
    // The hash record instead flags ids 1 and 2 as active and writes row 1.
    EXPECT_EQ(h.quad_size, 3u);
    EXPECT_EQ(h.active, (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(h.quad_neighborhood_indices, (std::vector<std::uint32_t>{1}));
}

// A stored record leaves out a row only when all its biases are zero,
// wherever its first other bias stands: first, later, or in the next chunk
// of the pairs' store (256 pairs a chunk). Its zero pairs are written with it.
TEST_F(SerializerExpression, ARowWithAnyBiasIsWrittenWhole) {
    // Ids 3 to 400 are added so that row 2 can hold 398 neighbours and run past one 256-pair
    // chunk.
    for (int i = 3; i <= 400; ++i) env.insert(testing_support::numbered("x", i), Vtype::Binary);
    Expression e(env);
    Quadratic& q = e.ensure_quadratic();
    q.at(0, 1) = 0.0;
    q.add(0, 2, 1.0);
    q.at(1, 2) = 0.0;  // all zero
    q.at(1, 3) = 0.0;
    for (VarId c = 3; c < 400; ++c) q.at(2, c) = 0.0;
    q.add(2, 400, 2.0);
    q.at(3, 4) = 0.0;  // all zero, the last row
    for (ser::ExpressionForm form : {ser::ExpressionForm::Specified, ser::ExpressionForm::Sparse}) {
        ser::ExpressionRecords stored(ser::RecordKind::Stored);
        const ser::SerExpression& r = stored.record(e, form);
        // Rows 0 to 3 give quad_size 4, and rows 1 and 3 are left out. Row 2 has columns 3 to 399
        // plus 400, 397 + 1 = 398 neighbours; with row 0's two that makes 400 values.
        EXPECT_EQ(r.quad_size, 4u);
        EXPECT_EQ(r.quad_neighborhood_indices, (std::vector<std::uint32_t>{0, 2}));
        EXPECT_EQ(r.quad_neighborhoods_len, (std::vector<std::uint32_t>{2, 398}));
        EXPECT_EQ(r.quad_neighborhoods_values.size(), 400u);
        ser::ExpressionRecords hash(ser::RecordKind::Hash);
        // The hash record keeps every row, zero or not.
        EXPECT_EQ(hash.record(e, form).quad_neighborhood_indices, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    }
}

TEST_F(SerializerExpression, InvertedBinaryVariablesAreStoredButNotCounted) {
    const VarRef inverted = env.invert(VarRef(env, 1));  // ~x1, id 3
    Expression e(env);
    e.linear_mut().add(inverted.id(), 5.0);
    const ser::SerExpression h = ser::SerExpression::hash_record(e);
    // The hash record flags id 3 as active and writes its bias, yet num_variables stays 0 because
    // the inverted binary is not counted.
    EXPECT_EQ(h.num_variables, 0u);
    EXPECT_EQ(h.active, (std::vector<std::uint8_t>{0, 0, 0, 1}));
    EXPECT_EQ(h.linear, (std::vector<double>{0.0, 0.0, 0.0, 5.0}));
    EXPECT_EQ(decode(ser::encode_expression(e)).linear(inverted.id()), 5.0);
}

TEST_F(SerializerExpression, UnevenListsReadTheShorterAndPairsAddUp) {
    // active [1, 1, 1], linear [1, 2]; rows (0: 1 -> 5.0) and (1: 0 -> 2.0),
    // the second filed under (0, 1) too.
    const Bytes bytes =
        hex("12 03 01 01 01 | 22 10 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 | 28 07 |"
            "32 03 00 01 09 | 4A 02 01 01 | 3A 02 01 00 |"
            "42 10 00 00 00 00 00 00 14 40 00 00 00 00 00 00 00 40");
    // Row 0 pairs with 1 for 5.0 and row 1 pairs with 0 for 2.0; both land on the pair (0, 1),
    // giving 5.0 + 2.0 = 7.0. The third row index has no length and is not read, and the linear
    // values stop at two although three ids are active.
    const Expression e = decode(bytes);
    EXPECT_EQ(e.linear().size(), 2u);
    EXPECT_EQ(e.quadratic(0, 1), 7.0);
}

TEST_F(SerializerExpression, LayoutOneChoosesItsLinearForm) {
    // is_new set: active is ignored; the same id twice adds up.
    const Bytes sparse =
        hex("12 01 00 | 22 10 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 | 72 02 02 02 | 98 01 01");
    // Both linear values go to id 2: 1.0 + 2.0 = 3.0.
    EXPECT_EQ(decode(sparse, ExpressionLayout::V1).linear(2), 3.0);
    // is_new 0 stated: dense form, linear_indices ignored.
    const Bytes dense = hex("12 01 01 | 22 08 00 00 00 00 00 00 F0 3F | 72 01 02 | 98 01 00");
    // With is_new 0, the single active flag and value give x0 1.0, and id 2 stays at 0.0 despite
    // linear_indices.
    const Expression d = decode(dense, ExpressionLayout::V1);
    EXPECT_EQ(d.linear(0), 1.0);
    EXPECT_EQ(d.linear(2), 0.0);
    // Under layout 1, tag 19 is is_new and must be a varint; layout 0 skips it as an unknown
    // field.
    EXPECT_EQ(error_text([&] { decode(hex("9A 01 00"), ExpressionLayout::V1); }),
              "decoding failed: failed to decode Protobuf message: SerExpression.is_new: "
              "invalid wire type: LengthDelimited (expected Varint)");
    // Layout 0 does not know tag 19.
    EXPECT_EQ(error_text([&] { decode(hex("9A 01 00")); }), "no error");
}

TEST_F(SerializerExpression, ListsThatWouldReadPastTheirEndsAreRefused) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    // In turn: a row claims two neighbours where one is listed; a row length of 2^32 - 1; a term
    // of four ids with three stored; and a term of length zero.
    const Case cases[] = {
        {"28 01 | 32 01 00 | 4A 01 02 | 3A 01 01 | 42 08 00 00 00 00 00 00 F0 3F",
         "decoding failed: SerExpression: a quadratic row reaches past its neighbour lists"},
        {"28 01 | 32 01 00 | 4A 05 FF FF FF FF 0F | 3A 01 01 | 42 08 00 00 00 00 00 00 F0 3F",
         "decoding failed: SerExpression: a quadratic row reaches past its neighbour lists"},
        {"50 01 | 5A 08 00 00 00 00 00 00 F0 3F | 6A 01 04 | 62 03 00 01 02",
         "decoding failed: SerExpression: a higher-order term reaches past ho_indices"},
        {"50 01 | 5A 08 00 00 00 00 00 00 F0 3F | 6A 01 00",
         "decoding failed: SerExpression: a higher-order term has no variables"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text([&] { decode(hex(c.bytes)); }), c.text) << c.bytes;
    // A huge size hint with one term: the store holds what the record holds.
    const Expression e = decode(hex("50 FF FF FF FF 0F | 5A 08 00 00 00 00 00 00 F0 3F | 6A 01 03 | 62 03 00 01 02"));
    ASSERT_TRUE(e.higher_order().has_value());
    EXPECT_EQ(e.higher_order()->size(), 1u);
}

TEST_F(SerializerExpression, IdsTheEnvironmentDoesNotHoldAreRefused) {
    // Nothing removed yet: ids 0 to 2 are held, 3 is not.
    auto sparse = [&](const char* id) {
        // Builds a layout-1 record with one linear value, 1.0, at the given id.
        return decode(hex(std::string("22 08 00 00 00 00 00 00 F0 3F | 72 01 ") + id + " | 98 01 01"),
                      ExpressionLayout::V1);
    };
    EXPECT_EQ(error_text([&] { sparse("03"); }),
              "decoding failed: SerExpression: variable id 3 is not in the environment");
    EXPECT_EQ(sparse("02").linear(2), 1.0);
    // With x2 removed, id 2 is absent too. The cases below reach a missing id through the active
    // list, linear_indices, a row index, a neighbour and a higher-order id, and each is refused.
    env.remove(VarRef(env, 2));
    struct Case {
        const char* bytes;
        ExpressionLayout layout;
        const char* id;
    };
    const Case cases[] = {
        {"12 03 00 01 01 | 22 18 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F",
         ExpressionLayout::V0, "2"},  // removed
        {"22 08 00 00 00 00 00 00 F0 3F | 72 01 05 | 98 01 01", ExpressionLayout::V1, "5"},
        {"28 01 | 32 01 07 | 4A 01 01 | 3A 01 00 | 42 08 00 00 00 00 00 00 F0 3F", ExpressionLayout::V0, "7"},
        {"28 01 | 32 01 00 | 4A 01 01 | 3A 01 09 | 42 08 00 00 00 00 00 00 F0 3F", ExpressionLayout::V0, "9"},
        {"50 01 | 5A 08 00 00 00 00 00 00 F0 3F | 6A 01 03 | 62 03 00 01 06", ExpressionLayout::V0, "6"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { decode(hex(c.bytes), c.layout); }),
                  std::string("decoding failed: SerExpression: variable id ") + c.id + " is not in the environment")
            << c.bytes;
}

TEST_F(SerializerExpression, IdsOutsideTheEnvironmentWriteBack) {
    Expression e(env);
    // The pair (5, 9) uses ids the environment never held, yet the record still writes them.
    e.ensure_quadratic().add(5, 9, 1.0);
    const ser::SerExpression r = ser::SerExpression::v0(e);
    EXPECT_EQ(r.num_variables, 2u);  // ids the environment lacks count as variables
    // The active list runs up to the largest id, 9, so it has 10 entries.
    EXPECT_EQ(r.active.size(), 10u);
    EXPECT_EQ(ser::SerExpression::hash_record(e).num_variables, 2u);
}

TEST_F(SerializerExpression, StoredExpressionsRoundTripThroughEveryCompressionSetting) {
    Expression e = example();
    const VarId ids[] = {0, 1, 2};
    e.ensure_higher_order().add(ids, -0.25);
    for (bool compress : {false, true}) {
        // Every pairing of compress flag and level must load back equal, including the
        // higher-order term with a negative bias.
        for (std::optional<int> level : {std::optional<int>(), std::optional<int>(0), std::optional<int>(19)}) {
            const Bytes stored = ser::encode_versioned(e, compress, level);
            EXPECT_TRUE(ser::load_expression(stored, env).eq(e));
        }
    }
    // Version 1 selects layout 1, which reads layout-0 bytes alike.
    Bytes v1 = hex("08 01 12 30 12 2E");
    const Bytes payload = ser::encode_expression(example());
    v1.insert(v1.end(), payload.begin(), payload.end());
    EXPECT_TRUE(ser::load_expression(v1, env).eq(example()));
}

}  // namespace
}  // namespace vexa
