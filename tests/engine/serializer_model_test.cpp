#include <gtest/gtest.h>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_hash.hpp"
#include "engine/serializer/model_record.hpp"
#include "tests/engine/serializer_support.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using testing::error_text;
using testing::fault_text;
using testing::hex;
using testing::to_hex;

// x binary (0), ~x (1), y integer 0..10 (2), z real up to 5.5 (3);
// minimise 2x + 3xy - 1 subject to k1: x + y <= 4, k2: y - z == 1.
Model example_model() {
    Model m(std::string("plan"), Sense::Min);
    const VarRef x = m.add_var("x", Vtype::Binary);
    m.environment().invert(x);
    const VarRef y = m.add_var("y", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(10)});
    const VarRef z = m.add_var("z", Vtype::Real, LazyBounds{Bound::unbounded(), Bound::bounded(5.5)});
    Expression objective(m.environment(), -1.0);
    objective.linear_mut().add(x.id(), 2.0);
    objective.ensure_quadratic().add(x.id(), y.id(), 3.0);
    m.set_objective(std::move(objective));
    Expression k1(m.environment());
    k1.linear_mut().add(x.id(), 1.0);
    k1.linear_mut().add(y.id(), 1.0);
    m.constraints_mut().add_constraint(Constraint(std::move(k1), Comparator::Le, 4.0, std::string("k1")));
    Expression k2(m.environment(), 0.0);
    k2.linear_mut().add(y.id(), 1.0);
    k2.linear_mut().add(z.id(), -1.0);
    m.constraints_mut().add_constraint(Constraint(std::move(k2), Comparator::Eq, 1.0, std::string("k2")));
    return m;
}

TEST(SerializerModel, ModelsRoundTripIntoNewEnvironments) {
    const Model m = example_model();
    for (bool compress : {false, true}) {
        const Model back = ser::load_model(ser::encode_versioned(m, compress, std::nullopt));
        EXPECT_NE(back.environment().id(), m.environment().id());
        EXPECT_TRUE(back.equal_contents(m));
        EXPECT_TRUE(m.equal_contents(back));
        EXPECT_EQ(back.name(), "plan");
        EXPECT_EQ(back.constraints().entries()[1].key, "k2");
        EXPECT_EQ(back.environment().read()->size(), 4u);
        EXPECT_EQ(back.environment().read()->next_idx(), 4u);
        EXPECT_EQ(ser::hash_model(back), ser::hash_model(m));
    }
}

TEST(SerializerModel, NamesSensesAndEmptyParts) {
    Model unnamed(std::string(), Sense::Max);
    const Bytes bytes = ser::encode_model(unnamed);
    // Only the environment (variables_len 1) and the sense are written.
    EXPECT_EQ(to_hex(bytes), to_hex(hex("1A 03 98 01 01 | 2A 08 4D 61 78 69 6D 69 7A 65")));
    const Model back = ser::decode_model(bytes);
    EXPECT_EQ(back.name(), "");
    EXPECT_EQ(back.sense(), Sense::Max);
    EXPECT_TRUE(back.constraints().empty());

    EXPECT_EQ(ser::decode_model(hex("2A 03 4D 69 6E")).sense(), Sense::Min);
    const std::string no_sense = "decoding failed: Matching variant not found";
    EXPECT_EQ(error_text([] { ser::decode_model(Bytes()); }), no_sense);
    EXPECT_EQ(error_text([] { ser::decode_model(hex("2A 08 6D 69 6E 69 6D 69 7A 65")); }), no_sense);
    EXPECT_EQ(error_text([] { ser::decode_model(hex("2A 01 FF")); }),
              "decoding failed: failed to decode Protobuf message: SerModel.sense: invalid string value: data is "
              "not UTF-8 encoded");
    // The environment's errors come before the objective's.
    EXPECT_EQ(error_text([] { ser::decode_model(hex("0A 01 08 | 1A 03 1A 01 80 | 2A 03 4D 61 78")); }),
              "decoding failed: failed to decode Protobuf message: SerEnvironment.binary: invalid varint");
    // Reading the same bytes twice gives two environments.
    EXPECT_NE(ser::decode_model(bytes).environment().id(), ser::decode_model(bytes).environment().id());
}

TEST(SerializerModel, PartsAreJudgedInTheirOrderWhateverOrderTheyArriveIn) {
    const std::string wire = "decoding failed: failed to decode Protobuf message: ";
    const std::string bad_objective = wire + "SerExpression.num_variables: invalid varint";
    struct Case {
        const char* bytes;
        std::string error;
    };
    const Case cases[] = {
        // A later objective replaces one that does not read.
        {"0A 01 08 | 0A 09 19 00 00 00 00 00 00 F0 3F | 2A 03 4D 69 6E", "no error"},
        // The sense is judged before the objective, the objective before
        // the constraints, a malformed record before any of them.
        {"0A 01 08", "decoding failed: Matching variant not found"},
        {"0A 01 08 | 12 01 08 | 2A 03 4D 69 6E", bad_objective},
        {"0A 01 08 | 2A 03 4D 69 6E | 22 01 FF",
         wire + "SerModel.name: invalid string value: data is not UTF-8 encoded"},
        // A nested record whose length the stream does not hold.
        {"0A 01 08 | 2A 03 4D 69 6E | 1A 05 10", wire + "SerModel.environment: buffer underflow"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_text([&] { ser::decode_model(hex(c.bytes)); }), c.error) << c.bytes;
    EXPECT_EQ(ser::decode_model(hex(cases[0].bytes)).objective().offset(), 1.0);
}

struct SerializerCollection : ::testing::Test {
    ArcEnv env = ArcEnv::make_default();
    void SetUp() override {
        env.insert("a", Vtype::Binary);
        env.insert("b", Vtype::Binary);
    }
    ConstraintCollection decode(const Bytes& bytes) const { return ser::decode_collection(bytes, env); }
};

TEST_F(SerializerCollection, EmptyCollectionsAndListsOfUnequalLength) {
    EXPECT_TRUE(ser::encode_collection(ConstraintCollection()).empty());
    EXPECT_TRUE(decode({}).empty());
    // Three left sides (empty), two right sides, three comparators, three names.
    const ConstraintCollection c =
        decode(hex("0A 00 0A 00 0A 00 | 12 10 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 | 1A 03 00 01 02 |"
                   "22 01 70 22 01 71 22 01 72"));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.entries()[0].key, "p");
    EXPECT_EQ(c.get("q").comparator(), Comparator::Eq);
    EXPECT_EQ(c.get("q").rhs(), 2.0);
}

TEST_F(SerializerCollection, ComparatorsNamesAndConstantsAsTheyAreRead) {
    // Two single comparator varints read as the packed list [0, 2].
    const ConstraintCollection singles =
        decode(hex("0A 00 0A 00 | 12 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 18 00 18 02 |"
                   "22 01 70 22 01 71"));
    EXPECT_EQ(singles.get("p").comparator(), Comparator::Le);
    EXPECT_EQ(singles.get("q").comparator(), Comparator::Ge);
    // A repeated name keeps the first place and the second contents; "<NN>"
    // takes a generated name; a left side constant of 2 moves to the right.
    const ConstraintCollection c =
        decode(hex("0A 00 0A 00 0A 09 19 00 00 00 00 00 00 00 40 |"
                   "12 18 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 00 40 00 00 00 00 00 00 14 40 |"
                   "1A 03 00 01 02 | 22 01 70 22 01 70 22 04 3C 4E 4E 3E"));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c.get("p").rhs(), 2.0);
    EXPECT_EQ(c.get("p").comparator(), Comparator::Eq);
    const Constraint& generated = c.entries()[1].constraint;
    EXPECT_EQ(generated.name().substr(0, 1), "c");
    EXPECT_TRUE(generated.auto_name());
    EXPECT_EQ(generated.rhs(), 3.0);
    EXPECT_EQ(generated.lhs().offset(), 0.0);

    EXPECT_EQ(fault_text([&] { decode(hex("0A 00 | 12 08 00 00 00 00 00 00 00 00 | 1A 01 03 | 22 01 70")); }),
              "undefined comparator '3'");
    EXPECT_NE(fault_text([&] {
                  decode(hex("0A 00 | 12 08 00 00 00 00 00 00 00 00 | 1A 01 00 | 22 01 31"));
              }).find("ConstraintNameInvalid"),
              std::string::npos);
    EXPECT_EQ(error_text([&] { decode(hex("0A 01 19 | 12 08 00 00 00 00 00 00 00 00 | 1A 01 00 | 22 01 70")); }),
              "decoding failed: failed to decode Protobuf message: SerExpression.offset: buffer underflow");
    // A left side that does not read counts in its turn: not at all past the
    // shortest list, after the constraints before it otherwise.
    EXPECT_EQ(decode(hex("0A 00 0A 01 19 | 12 08 00 00 00 00 00 00 00 00 | 1A 01 00 | 22 01 70")).size(), 1u);
    EXPECT_EQ(error_text([&] {
                  decode(
                      hex("0A 00 0A 01 19 | 12 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 | 1A 02 00 03 |"
                          "22 01 70 22 01 71"));
              }),
              "decoding failed: failed to decode Protobuf message: SerExpression.offset: buffer underflow");
}

TEST_F(SerializerCollection, AGeneratedNameIsKeptButNoLongerMarked) {
    ConstraintCollection c;
    Expression lhs(env);
    lhs.linear_mut().add(0, 1.0);
    const std::string key = c.add_constraint(Constraint(lhs, Comparator::Ge, 1.0));
    const ConstraintCollection back = ser::load_collection(ser::encode_versioned(c, true, 5), env);
    EXPECT_EQ(back.entries()[0].key, key);
    EXPECT_FALSE(back.entries()[0].constraint.auto_name());
    EXPECT_TRUE(back.eq(c));
}

TEST(SerializerModelHash, TheDefaultModelAndTheDocumentedEnvironment) {
    const Model empty;
    EXPECT_EQ(to_hex(ser::build_hash_model(empty)),
              to_hex(hex("22 07 75 6E 6E 61 6D 65 64 2A 08 4D 69 6E 69 6D 69 7A 65")));
    // CPython's hash() of b"\x13\0\0\0\0\0\0\0" + those 19 bytes, with
    // PYTHONHASHSEED=0 (SipHash-1-3, zero key), read unsigned.
    EXPECT_EQ(ser::hash_model(empty), 11681817232003527292ULL);
    EXPECT_EQ(to_hex(ser::build_hash_model(Model(std::string(), Sense::Min))),
              to_hex(hex("2A 08 4D 69 6E 69 6D 69 7A 65")));

    const Model m = example_model();
    EXPECT_EQ(to_hex(ser::build_hash_env(m.environment())),
              to_hex(hex("10 04 1A 01 00 2A 01 02 32 01 03 3A 01 78 4A 01 79 52 01 7A 5A 01 01 62 01 01 6A 08 00 00 00 "
                         "00 00 00 00 00 72 08 00 00 00 00 00 00 24 40 7A 01 00 82 01 01 01 92 01 08 00 00 00 00 00 "
                         "00 16 40")));
    // Again CPython's hash() of the length-prefixed 258-byte record.
    EXPECT_EQ(ser::build_hash_model(m).size(), 258u);
    EXPECT_EQ(ser::hash_model(m), 6876504216456790447ULL);
}

TEST(SerializerModelHash, RecordsOfEnvironmentsConstraintsAndEmptyStores) {
    // An inverted partner counts and shifts positions but names nothing; an
    // integer unbounded both ways gives two false flags and no numbers.
    const ArcEnv env = ArcEnv::make_default();
    const VarRef a = env.insert("a", Vtype::Binary);
    env.invert(a);
    env.insert("k", Vtype::Integer, LazyBounds{Bound::unbounded(), Bound::unbounded()});
    EXPECT_EQ(to_hex(ser::build_hash_env(env)),
              to_hex(hex("10 03 | 1A 01 00 | 2A 01 02 | 3A 01 61 | 4A 01 6B | 5A 01 00 | 62 01 00")));
    // A left side that encodes to nothing is still an element.
    ConstraintCollection c;
    c.put("k", Constraint(Expression(env), Comparator::Eq, 0.0, std::string("k")));
    EXPECT_EQ(to_hex(ser::build_hash_constr(c)),
              to_hex(hex("0A 00 | 12 08 00 00 00 00 00 00 00 00 | 1A 01 01 | 22 01 6B")));
    // A quadratic store without variables gives quad_size 0; with variables
    // but no rows, the dense size.
    Expression empty_store(env);
    empty_store.ensure_quadratic();
    EXPECT_TRUE(ser::build_hash_expr(empty_store).empty());
    empty_store.linear_mut().add(2, 1.0);
    EXPECT_EQ(ser::SerExpression::hash_record(empty_store).quad_size, 3u);
}

TEST(SerializerModelHash, WhatChangesTheHash) {
    const Model m = example_model();
    const std::uint64_t base = ser::hash_model(m);
    EXPECT_EQ(ser::hash_model(m.deep_clone()), base);
    EXPECT_EQ(ser::hash_model(example_model()), base);

    const auto changed = [&](auto&& change) {
        Model copy = m.deep_clone();
        change(copy);
        return ser::hash_model(copy) != base;
    };
    EXPECT_TRUE(changed([](Model& c) { c.set_name("other"); }));
    EXPECT_TRUE(changed([](Model& c) { c.set_sense(Sense::Max); }));
    EXPECT_TRUE(changed([](Model& c) { c.add_var("unused", Vtype::Spin); }));
    EXPECT_TRUE(changed([](Model& c) {
        ConstraintCollection swapped;
        auto entries = c.constraints().entries();
        swapped.put(entries[1].key, entries[1].constraint);
        swapped.put(entries[0].key, entries[0].constraint);
        c.constraints_mut() = std::move(swapped);
    }));
    EXPECT_TRUE(changed([](Model& c) { c.objective_mut().linear_mut().at(3) = 0.0; }));
}

}  // namespace
}  // namespace vexa
